// Vertex list operations: appending, inserting, removing, moving, centring.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "kestrum/kestrum.h"

using kestrum::Polygon;
using kestrum::Vertex;

namespace {

// Named vertices A, B, C, ... tell apart by their x (and colour).
Vertex named(char c) { return Vertex(c - 'A', 10.0 * (c - 'A'), 0xFF000000u | static_cast<uint32_t>(c), 0); }

// Builds a shape with one vertex per letter. Mode 1 stores the points as given, so 'C' becomes (2,
// 20) with colour 0xFF000043.
Polygon listOf(const std::string& names) {
  Polygon p;
  for (char c : names) kestrum::ADDVERTEX(p, named(c), 1);
  return p;
}

// The list as names; '?' for a vertex that is none of them, '*' for new.
std::string namesOf(const Polygon& p) {
  std::string out;
  for (int i = 0; i < p.vertexCount; ++i) {
    const Vertex& v = p.vertices[i];
    // The letter is read back from the low byte of the colour alone: 0xFF000043 gives 0x43, 'C'.
    // The new vertex's low byte is no letter, so its full colour is tested first.
    out += v.colour == 0xFFABCDEFu ? '*' : static_cast<char>(v.colour & 0xFF);
  }
  return out;
}

void expectSameList(const Polygon& a, const Polygon& b) {
  // On different counts this leaves the helper at once, before the loop could index past the
  // shorter list.
  ASSERT_EQ(a.vertexCount, b.vertexCount);
  for (int i = 0; i < a.vertexCount; ++i) {
    EXPECT_EQ(a.vertices[i].x, b.vertices[i].x) << i;
    EXPECT_EQ(a.vertices[i].y, b.vertices[i].y) << i;
    EXPECT_EQ(a.vertices[i].colour, b.vertices[i].colour) << i;
    EXPECT_EQ(a.vertices[i].penUp, b.vertices[i].penUp) << i;
  }
}

// Its colour is the one that namesOf shows as '*', so tests can see where the vertex went.
const Vertex kNew(5.0, 6.0, 0xFFABCDEF, 0);

TEST(AddVertex, OnADefaultShapeGivesOneRecordHoldingThePoint) {
  for (int mode : {0, 1, 7}) {
    Polygon p;
    kestrum::ADDVERTEX(p, 3.5, -2.0, 0x80FF0000, 1, mode);
    ASSERT_EQ(p.vertexCount, 1);
    ASSERT_NE(p.vertices, nullptr);
    EXPECT_EQ(p.vertices[0].x, 3.5);
    EXPECT_EQ(p.vertices[0].y, -2.0);
    EXPECT_EQ(p.vertices[0].colour, 0x80FF0000u);
    EXPECT_EQ(p.vertices[0].penUp, 1);
  }
}

TEST(AddVertex, RemovesTheRotationExceptInMode1) {
  Polygon p;
  p.angle = std::numbers::pi / 2;
  // The caller's point is turned back by the shape's angle before it is stored: (0, 1) turned by
  // minus a quarter turn is (1, 0).
  kestrum::ADDVERTEX(p, 0.0, 1.0, 0xFFFFFFFF, 0, 0);
  EXPECT_NEAR(p.vertices[0].x, 1.0, 1e-15);
  EXPECT_NEAR(p.vertices[0].y, 0.0, 1e-15);
  // The angle is still a quarter turn here, so only the mode can explain that the point is stored
  // unturned.
  kestrum::ADDVERTEX(p, 0.0, 1.0, 0xFFFFFFFF, 0, 1);
  EXPECT_EQ(p.vertices[1].x, 0.0);
  EXPECT_EQ(p.vertices[1].y, 1.0);
  // The new vertex is always last; the others keep their places.
  EXPECT_NEAR(p.vertices[0].x, 1.0, 1e-15);
  // What mode 0 stores shows where the caller's point was.
  const Vertex world = kestrum::READVERTEXREALPOSITION(p, 0);
  // Reading applies the shape's quarter turn to the stored (1, 0) and so returns to (0, 1).
  EXPECT_NEAR(world.x, 0.0, 1e-15);
  EXPECT_NEAR(world.y, 1.0, 1e-15);
}

TEST(AddVertex, AtAngleZeroEveryModeStoresThePointAsGiven) {
  // Turning by -0 would make -0 into +0 and the partner of an infinity NaN.
  const double inf = std::numeric_limits<double>::infinity();
  for (double angle : {0.0, -0.0}) {
    for (int mode : {0, 1, 2}) {
      Polygon p;
      p.angle = angle;
      kestrum::ADDVERTEX(p, -0.0, -0.0, 1, 0, mode);
      kestrum::ADDVERTEX(p, inf, 5.0, 1, 0, mode);
      // The two appends leave (-0, -0) and (inf, 5). Inserting at 0 pushes them to places 1 and 2,
      // and the move then overwrites place 2 with (-0, inf), which gives the order of the expected
      // list.
      kestrum::INSERTVERTEX(p, 0, -inf, -0.0, 1, 0);
      kestrum::MOVEVERTEX(p, -0.0, inf, 2, 1, mode);
      const double expected[][2] = {{-inf, -0.0}, {-0.0, -0.0}, {-0.0, inf}};
      for (int i = 0; i < 3; ++i) {
        // The sign bit is checked separately because -0.0 == 0.0 holds, so the plain comparison
        // would miss a lost sign.
        EXPECT_EQ(std::signbit(p.vertices[i].x), std::signbit(expected[i][0])) << angle << " " << mode << " " << i;
        EXPECT_EQ(p.vertices[i].x, expected[i][0]);
        EXPECT_EQ(std::signbit(p.vertices[i].y), std::signbit(expected[i][1])) << angle << " " << mode << " " << i;
        EXPECT_EQ(p.vertices[i].y, expected[i][1]);
      }
    }
  }
}

TEST(AddVertex, Mode1CopiesAShapeExactlyWhateverTheAngle) {
  Polygon source;
  source.angle = 0.4;
  for (int i = 0; i < 50; ++i) {
    // Mode 0 at angle 0.4 leaves rounded, irregular coordinates in the source, so any further
    // arithmetic during the copy would be likely to change them.
    kestrum::ADDVERTEX(source, std::sin(i * 1.7) * 1e3, -0.0 + std::cos(i * 0.3) / 7.0,
                       static_cast<uint32_t>(i * 0x01030507), i % 3 == 0, 0);
  }
  Polygon copy;
  copy.angle = 1.234;  // the destination's angle does not matter in mode 1
  for (int i = 0; i < source.vertexCount; ++i) kestrum::ADDVERTEX(copy, source.vertices[i], 1);
  expectSameList(copy, source);
}

TEST(AddVertices, EqualsAppendingOneByOneInEitherMode) {
  std::vector<Vertex> run;
  for (int i = 0; i < 300; ++i) run.emplace_back(i * 0.37 - 20, std::sin(i) * 9, static_cast<uint32_t>(i), i % 2);
  for (int mode : {0, 1}) {
    for (double angle : {0.0, 0.8, -2.5}) {
      Polygon bulk = listOf("ABC");
      Polygon single = listOf("ABC");
      // The angle is set only after the first three vertices are in place, so both lists start out
      // the same and just the added run depends on the mode.
      bulk.angle = single.angle = angle;
      kestrum::ADDVERTICES(bulk, run.data(), static_cast<int32_t>(run.size()), mode);
      for (const Vertex& v : run) kestrum::ADDVERTEX(single, v, mode);
      expectSameList(bulk, single);
    }
  }
}

TEST(AddVertices, AcceptsARunFromTheShapeItselfAndIgnoresEmptyRuns) {
  Polygon p = listOf("ABC");
  // The run lies in the very array that the append has to outgrow, so the old array must not be
  // released until its vertices have been read. The count is passed by value and stays 3 while the
  // list grows to 6.
  kestrum::ADDVERTICES(p, p.vertices, p.vertexCount, 1);
  EXPECT_EQ(namesOf(p), "ABCABC");
  // A zero count, a negative count and a null run each leave the list as it was.
  kestrum::ADDVERTICES(p, p.vertices, 0, 1);
  kestrum::ADDVERTICES(p, p.vertices, -4, 1);
  kestrum::ADDVERTICES(p, nullptr, 3, 1);
  EXPECT_EQ(namesOf(p), "ABCABC");
}

TEST(InsertVertex, PutsTheNewVertexBeforeTheOneAtTheIndex) {
  // An index equal to the count, or beyond it, appends, while a negative one inserts nothing.
  // Index 1 puts the new vertex between A and B.
  const std::pair<int, const char*> cases[] = {
      {0, "*ABC"}, {1, "A*BC"}, {2, "AB*C"}, {3, "ABC*"}, {7, "ABC*"}, {-1, "ABC"},
  };
  for (auto [index, expected] : cases) {
    Polygon p = listOf("ABC");
    kestrum::INSERTVERTEX(p, index, kNew);
    EXPECT_EQ(namesOf(p), expected) << index;
  }
  Polygon empty;
  kestrum::INSERTVERTEX(empty, 0, kNew);
  EXPECT_EQ(namesOf(empty), "*");
}

TEST(InsertVertex, AlwaysRemovesTheRotation) {
  for (int index : {0, 5}) {  // in the middle and at the end
    Polygon p = listOf("AB");
    p.angle = std::numbers::pi / 2;
    kestrum::INSERTVERTEX(p, index, 0.0, 1.0, 0xFFABCDEF, 1);
    // Index 0 puts the vertex first; index 5 is past the two existing vertices, so the new one
    // lands at place 2.
    const Vertex& v = p.vertices[index == 0 ? 0 : 2];
    EXPECT_NEAR(v.x, 1.0, 1e-15);
    EXPECT_NEAR(v.y, 0.0, 1e-15);
    EXPECT_EQ(v.penUp, 1);
  }
}

TEST(RemoveVertex, RemovesOneOrTheLastOrEverything) {
  // An index past the end removes the last vertex, so 7 turns ABC into AB. A list of one vertex is
  // emptied by each index tried, even -1, which does nothing to ABC.
  const std::tuple<const char*, int, const char*> cases[] = {
      {"ABC", 1, "AC"}, {"ABC", 0, "BC"}, {"ABC", 2, "AB"}, {"ABC", 7, "AB"},
      {"ABC", -1, "ABC"},  // a negative index on a longer list does nothing
      {"A", 0, ""},        {"A", 5, ""},  {"A", -1, ""},  {"", 0, ""},
  };
  for (auto [start, index, expected] : cases) {
    Polygon p = listOf(start);
    kestrum::REMOVEVERTEX(p, index);
    EXPECT_EQ(namesOf(p), expected) << start << " " << index;
    // Checks both directions: the array is null exactly when the count is 0.
    EXPECT_EQ(p.vertices == nullptr, p.vertexCount == 0);
  }
}

TEST(RemoveVertex, TheEditorsEmptyingLoopRemovesEveryVertex) {
  Polygon p = listOf("ABCDEFG");
  const int count = p.vertexCount;
  // The list shrinks while i grows, so the count is taken beforehand. Seven vertices go ABCDEFG,
  // BCDEFG, BDEFG, BDFG, BDF, and from i = 4 on the index is past the end, which removes the last
  // one each time: BD, B, empty. Without that rule the loop would stop halfway.
  for (int i = 0; i < count; ++i) kestrum::REMOVEVERTEX(p, i);
  p.vertexCount = 0;
  EXPECT_EQ(p.vertices, nullptr);
}

TEST(ClearVertices, GivesWhatTheEmptyingLoopGives) {
  for (const char* start : {"", "A", "ABCDEFG"}) {
    Polygon looped = listOf(start);
    Polygon cleared = listOf(start);
    // A position other than the default shows that clearing drops only the list and leaves the
    // shape where it is.
    cleared.x = looped.x = 3.0;
    const int count = looped.vertexCount;
    for (int i = 0; i < count; ++i) kestrum::REMOVEVERTEX(looped, i);
    looped.vertexCount = 0;
    kestrum::CLEARVERTICES(cleared);
    EXPECT_EQ(cleared.vertexCount, looped.vertexCount);
    EXPECT_EQ(cleared.vertices, nullptr);
    EXPECT_EQ(looped.vertices, nullptr);
    EXPECT_EQ(cleared.x, 3.0);
  }
}

TEST(MoveVertex, SetsPointColourAndPenUpFromTheColour) {
  struct Case {
    uint32_t colour;
    int32_t penUp;
  };
  // Only the whole value 0 makes the vertex pen-up. 0x00FFFFFF has alpha 0 as well, yet it leaves
  // the flag at 0.
  for (Case c : {Case{0, 1}, Case{0xFF000000, 0}, Case{0x00FFFFFF, 0}}) {
    Polygon p = listOf("ABC");
    // The flag starts at the opposite of the expected value, so a move that left it alone would
    // fail.
    p.vertices[1].penUp = 1 - c.penUp;
    kestrum::MOVEVERTEX(p, 7.0, 8.0, 1, c.colour, 0);
    EXPECT_EQ(p.vertices[1].x, 7.0);
    EXPECT_EQ(p.vertices[1].y, 8.0);
    EXPECT_EQ(p.vertices[1].colour, c.colour);
    EXPECT_EQ(p.vertices[1].penUp, c.penUp) << std::hex << c.colour;
    EXPECT_EQ(p.vertexCount, 3);
  }
}

TEST(MoveVertex, RemovesTheRotationUnlessMode1AndIgnoresMissingVertices) {
  Polygon p = listOf("AB");
  p.angle = std::numbers::pi / 2;
  kestrum::MOVEVERTEX(p, 0.0, 1.0, 0, 0xFFFFFFFF, 0);
  EXPECT_NEAR(p.vertices[0].x, 1.0, 1e-15);
  kestrum::MOVEVERTEX(p, 0.0, 1.0, 1, 0xFFFFFFFF, 1);
  EXPECT_EQ(p.vertices[1].x, 0.0);
  EXPECT_EQ(p.vertices[1].y, 1.0);
  // Index 2 is the first past the end. The move would also write colour 0, so a vertex changed by
  // mistake would lose its letter in namesOf as well as its x.
  for (int index : {-1, 2, 100}) {
    Polygon q = listOf("AB");
    kestrum::MOVEVERTEX(q, 9.0, 9.0, index, 0, 0);
    EXPECT_EQ(namesOf(q), "AB");
    EXPECT_EQ(q.vertices[0].x, 0.0);
    EXPECT_EQ(q.vertices[1].x, 1.0);
  }
  Polygon empty;
  kestrum::MOVEVERTEX(empty, 1.0, 1.0, 0, 0, 0);
  EXPECT_EQ(empty.vertexCount, 0);
}

TEST(CenterVertices, MovesTheMeanOfTheVerticesOntoTheOrigin) {
  Polygon p;
  p.x = 100;
  p.y = 50;
  p.angle = 0.3;
  // Mode 1 keeps the points as written although the angle is 0.3; mode 0 would turn them and
  // change the mean.
  for (auto [x, y] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {4.0, 2.0}}) kestrum::ADDVERTEX(p, x, y, 0xFF00FF00, 0, 1);
  p.vertices[2].penUp = 1;
  kestrum::CENTERVERTICES(p);
  // The mean is ((0 + 4 + 4) / 3, (0 + 0 + 2) / 3) = (8/3, 2/3). Subtracting it takes (4, 2) to
  // (4/3, 4/3).
  const double expected[][2] = {{-8.0 / 3, -2.0 / 3}, {4.0 / 3, -2.0 / 3}, {4.0 / 3, 4.0 / 3}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(p.vertices[i].x, expected[i][0]);
    EXPECT_DOUBLE_EQ(p.vertices[i].y, expected[i][1]);
    EXPECT_EQ(p.vertices[i].colour, 0xFF00FF00u);
  }
  EXPECT_EQ(p.vertices[2].penUp, 1);
  // The mean is taken over the stored points, in the shape's own frame, and the position is not
  // adjusted to make up for it, so the shape's world points shift.
  EXPECT_EQ(p.x, 100.0);
  EXPECT_EQ(p.y, 50.0);
  EXPECT_EQ(p.angle, 0.3);
  Polygon empty;
  kestrum::CENTERVERTICES(empty);  // no division by a zero count
  EXPECT_EQ(empty.vertexCount, 0);
}

}  // namespace
