// Shape records and the mapping from a shape's frame to the world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <type_traits>

#include "kestrum/kestrum.h"
#include "support/shape_helpers.h"

using kestrum::Polygon;
using kestrum::Vertex;
using vexlo_test::sameBits;

namespace {

// Fills a polygon's list directly; the list operations are tested elsewhere.
void setVertices(Polygon& p, std::initializer_list<Vertex> list) {
  // Frees the list the shape already holds. On a fresh shape this is delete[] of null, which does
  // nothing, so the helper can fill new and used shapes alike.
  delete[] p.vertices;
  p.vertexCount = static_cast<int32_t>(list.size());
  // An empty list is stored as null and not as a zero-length array, which keeps the count 0 and
  // the null pointer together as in a default shape.
  p.vertices = list.size() ? new Vertex[list.size()] : nullptr;
  int i = 0;
  for (const Vertex& v : list) p.vertices[i++] = v;
}

TEST(Records, DefaultsAreThoseTheEditorStartsFrom) {
  const Vertex v;
  EXPECT_EQ(v.x, 0.0);
  EXPECT_EQ(v.y, 0.0);
  EXPECT_EQ(v.colour, 0x00FFFFFFu);  // white with alpha 0, not opaque white
  EXPECT_EQ(v.penUp, 0);

  const Polygon p;
  EXPECT_EQ(p.vertexCount, 0);
  EXPECT_EQ(p.vertices, nullptr);
  EXPECT_EQ(p.scale, 1.0);
  EXPECT_EQ(p.angle, 0.0);
  EXPECT_EQ(p.x, 0.0);
  EXPECT_EQ(p.y, 0.0);
  EXPECT_EQ(p.plumbMinX, 0.0);
  EXPECT_EQ(p.plumbMaxY, 0.0);
  EXPECT_EQ(p.status, 1);

  const kestrum::RenderTarget t;
  EXPECT_EQ(t.destination, nullptr);
  for (int32_t word : t.reserved) EXPECT_EQ(word, 0);
}

TEST(Records, VertexCopiesCarryColourAndPenUp) {
  // Alpha 0x80 and pen-up 1 both differ from the defaults, 0x00FFFFFF and 0, so a copy that
  // dropped either field would fail below.
  const Vertex v(1.5, -2.0, 0x80FF0000, 1);
  const Vertex copy = v;
  Vertex assigned;
  assigned = v;
  for (const Vertex& c : {copy, assigned}) {
    EXPECT_EQ(c.x, 1.5);
    EXPECT_EQ(c.y, -2.0);
    EXPECT_EQ(c.colour, 0x80FF0000u);
    EXPECT_EQ(c.penUp, 1);
  }
}

TEST(Records, PolygonCannotBeCopiedAndAMoveHandsTheArrayOver) {
  // The shape holds its array through a raw pointer, so a member-by-member copy would leave two
  // shapes with one array. Checking at compile time stops the build if copying ever becomes
  // possible.
  static_assert(!std::is_copy_constructible_v<Polygon>);
  static_assert(!std::is_copy_assignable_v<Polygon>);
  Polygon a;
  setVertices(a, {Vertex(1, 2, 3, 0), Vertex(4, 5, 6, 1)});
  // The address is kept before the move, because equal contents alone could not tell a handed-over
  // array from a freshly made one.
  Vertex* array = a.vertices;
  Polygon b(std::move(a));
  EXPECT_EQ(b.vertices, array);
  EXPECT_EQ(b.vertexCount, 2);
  EXPECT_EQ(a.vertices, nullptr);  // NOLINT: the moved-from shape is empty by contract
  EXPECT_EQ(a.vertexCount, 0);
  // The target of the move assignment first gets a vertex of its own, so that there is an old
  // array to release.
  Polygon c;
  setVertices(c, {Vertex()});
  c = std::move(b);  // releases c's own array (the sanitizer build checks)
  EXPECT_EQ(c.vertices, array);
  EXPECT_EQ(b.vertices, nullptr);
}

TEST(Transformation, IdentityGivesTheStoredListWithColoursAndFlags) {
  Polygon p;
  // The pen-up value 5 shows that the flag is passed on as stored, not reduced to 0 or 1. With
  // angle 0, scale 1 and no offset nothing needs rounding, so the comparisons are exact.
  setVertices(p, {Vertex(1, 2, 0xFF00FF00, 0), Vertex(-3.25, 4, 0, 1), Vertex(7, -8, 0x12345678, 5)});
  // The result is a new array that belongs to the caller; the unique_ptr of an array type releases
  // it with delete[].
  std::unique_ptr<Vertex[]> world(kestrum::APPLYTRANSFORMATION(p));
  ASSERT_NE(world, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(world[i].x, p.vertices[i].x);
    EXPECT_EQ(world[i].y, p.vertices[i].y);
    EXPECT_EQ(world[i].colour, p.vertices[i].colour);
    EXPECT_EQ(world[i].penUp, p.vertices[i].penUp);
  }
  // The copy is independent of the shape.
  EXPECT_NE(world.get(), p.vertices);
}

TEST(Transformation, RotatesThenScalesThenTranslates) {
  // In each case (ox, oy) is the shape's position, (vx, vy) the stored vertex and (wx, wy) the
  // expected world point. The first row fixes the order: (1, 0) becomes (0, 1), then (0, 2), then
  // (10, 22). Translating before scaling would give (20, 42).
  struct Case {
    double angle, scale, ox, oy, vx, vy, wx, wy;
  };
  const double q = std::numbers::pi / 2;
  const Case cases[] = {
      {q, 2.0, 10, 20, 1, 0, 10, 22},   // (1, 0) turns to (0, 1), doubles, moves
      {q, 2.0, 10, 20, 0, 1, 8, 20},    // (0, 1) turns to (-1, 0)
      {-q, 1.0, 0, 0, 1, 0, 0, -1},     // a negative angle turns the other way
      {0.0, 3.0, 5, 5, 1, -1, 8, 2},    // no rotation: scale and shift only
      {std::numbers::pi, 1.0, 0, 0, 2, 3, -2, -3},
  };
  for (const Case& c : cases) {
    Polygon p;
    p.angle = c.angle;
    p.scale = c.scale;
    p.x = c.ox;
    p.y = c.oy;
    setVertices(p, {Vertex(c.vx, c.vy, 0xFFFFFFFF, 0)});
    std::unique_ptr<Vertex[]> world(kestrum::APPLYTRANSFORMATION(p));
    // A tolerance is needed because pi has no exact double, so the cosine of the quarter turn is a
    // tiny number and not 0.
    EXPECT_NEAR(world[0].x, c.wx, 1e-12) << c.angle;
    EXPECT_NEAR(world[0].y, c.wy, 1e-12) << c.angle;
  }
}

TEST(Transformation, EmptyShapeGivesNoWorldCopy) {
  Polygon p;
  EXPECT_EQ(kestrum::APPLYTRANSFORMATION(p), nullptr);
}

TEST(Transformation, OneVertexPositionIsBitIdenticalToTheWholeCopy) {
  Polygon p;
  // The values are chosen so that products and sums round. If the two functions did the same
  // arithmetic in a different order, the last bits could differ, and a tolerance would hide that.
  p.angle = 0.7234;
  p.scale = 3.4000000000000004;
  p.x = 317.0;
  p.y = -12.0;
  setVertices(p, {Vertex(0.1, 0.2, 1, 0), Vertex(-1e6, 3.3333333, 2, 1), Vertex(123.456, -7e-9, 3, 0),
                  Vertex(1.0 / 3.0, 2.0 / 3.0, 4, 0)});
  std::unique_ptr<Vertex[]> world(kestrum::APPLYTRANSFORMATION(p));
  for (int i = 0; i < p.vertexCount; ++i) {
    const Vertex one = kestrum::READVERTEXREALPOSITION(p, i);
    EXPECT_TRUE(sameBits(one.x, world[i].x)) << i;
    EXPECT_TRUE(sameBits(one.y, world[i].y)) << i;
    EXPECT_EQ(one.colour, world[i].colour);
    EXPECT_EQ(one.penUp, world[i].penUp);
  }
}

TEST(Transformation, OneVertexPositionOutsideTheListIsADefaultVertex) {
  Polygon p;
  setVertices(p, {Vertex(5, 5, 1, 1)});
  // The indexes lie below the list, just past its single vertex, and far beyond. The stored vertex
  // has neither x 0 nor the default colour, so returning it by mistake would show.
  for (int32_t index : {-1, 1, 1000}) {
    const Vertex v = kestrum::READVERTEXREALPOSITION(p, index);
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.colour, 0x00FFFFFFu);
  }
  Polygon empty;
  EXPECT_EQ(kestrum::READVERTEXREALPOSITION(empty, 0).x, 0.0);
}

TEST(Transformation, RotateVertexUsesTheGivenSineAndCosine) {
  const Vertex v(1.0, 0.0, 0xFF0000FF, 1);
  // The sine comes before the cosine, so 0 and 1 mean no turn. With 1 and 0, (1, 0) becomes (0,
  // 1); the factors are given exactly, so the results are too.
  const Vertex same = kestrum::ROTATEVERTEX(v, 0.0, 1.0);
  EXPECT_EQ(same.x, 1.0);
  EXPECT_EQ(same.y, 0.0);
  const Vertex turned = kestrum::ROTATEVERTEX(v, 1.0, 0.0);
  EXPECT_EQ(turned.x, 0.0);
  EXPECT_EQ(turned.y, 1.0);
  EXPECT_EQ(turned.colour, 0xFF0000FFu);
  EXPECT_EQ(turned.penUp, 1);
  // Not checked to be a rotation: (2, 0) with sine 3, cosine 4 gives (8, 6).
  const Vertex stretched = kestrum::ROTATEVERTEX(Vertex(2, 0, 0, 0), 3.0, 4.0);
  EXPECT_EQ(stretched.x, 8.0);
  EXPECT_EQ(stretched.y, 6.0);
}

}  // namespace
