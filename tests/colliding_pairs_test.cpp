// COLLIDINGPAIRS against the double loop over TESTCOLLISION: the same pairs
// in the same order, and the same plumb lines left in every shape, on hand-
// made cases, random worlds (odd numbers included), the example's shapes,
// several threads at once and when memory runs out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "allocation_probe.h"
#include "kestrum/kestrum.h"
#include "kestrum/shape_file.h"
#include "support/case_names.h"
#include "support/random_shapes.h"
#include "support/shape_helpers.h"

using kestrum::CollisionPair;
using kestrum::Polygon;
using kestrum::Vertex;
using vexlo_test::sameBits;
using vexlo_test::shapeOf;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Point {
  double x, y;
};

// A field-for-field copy, vertices and plumb lines included.
Polygon cloneOf(const Polygon& s) {
  Polygon c;
  kestrum::ADDVERTICES(c, s.vertices, s.vertexCount, 1);
  c.x = s.x, c.y = s.y, c.angle = s.angle, c.scale = s.scale;
  c.plumbMinX = s.plumbMinX, c.plumbMaxX = s.plumbMaxX, c.plumbMinY = s.plumbMinY, c.plumbMaxY = s.plumbMaxY;
  return c;
}

std::vector<Polygon> cloneAll(const std::vector<Polygon>& world) {
  std::vector<Polygon> out;
  for (const Polygon& s : world) out.push_back(cloneOf(s));
  return out;
}

// The answer by definition: every ordered pair through TESTCOLLISION.
std::vector<CollisionPair> doubleLoop(std::vector<Polygon>& world) {
  std::vector<CollisionPair> pairs;
  const int32_t n = static_cast<int32_t>(world.size());
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      if (i != j && kestrum::TESTCOLLISION(world[i], world[j]) == 1) pairs.push_back({i, j});
    }
  }
  return pairs;
}

std::string describe(const std::vector<CollisionPair>& pairs) {
  std::string s;
  for (const CollisionPair& p : pairs) s += "(" + std::to_string(p.first) + "," + std::to_string(p.second) + ") ";
  return s.empty() ? "none" : s;
}

// COLLIDINGPAIRS on world and the double loop on a copy give the same pairs
// and leave the same plumb lines, bit for bit.
void expectSameAsDoubleLoop(std::vector<Polygon>& world, const std::string& what) {
  std::vector<Polygon> copy = cloneAll(world);
  const std::vector<CollisionPair> expected = doubleLoop(copy);
  const std::vector<CollisionPair> got = kestrum::COLLIDINGPAIRS(world.data(), static_cast<int32_t>(world.size()));
  bool same = got.size() == expected.size();
  for (size_t k = 0; same && k < got.size(); ++k) {
    same = got[k].first == expected[k].first && got[k].second == expected[k].second;
  }
  if (!same) {
    ADD_FAILURE() << what << ": " << got.size() << " pairs, expected " << expected.size()
                  << (expected.size() < 40 ? "\n got      " + describe(got) + "\n expected " + describe(expected) : "")
                  << vexlo_test::pairsApart(world, got, expected);
  }
  for (size_t i = 0; i < world.size(); ++i) {
    const Polygon &a = world[i], &b = copy[i];
    if (!sameBits(a.plumbMinX, b.plumbMinX) || !sameBits(a.plumbMaxX, b.plumbMaxX) ||
        !sameBits(a.plumbMinY, b.plumbMinY) || !sameBits(a.plumbMaxY, b.plumbMaxY)) {
      ADD_FAILURE() << what << ": plumb lines of shape " << i << " differ from the double loop's\n"
                    << vexlo_test::shapeText(a);
      return;
    }
  }
}

const std::vector<Point> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const std::vector<Point> kSmallTriangle = {{4, 4}, {6, 4}, {5, 6}};

// ---- Hand-made cases -------------------------------------------------------------

TEST(CollidingPairs, NoShapesOrOneShapeGiveNoPairsAndTouchNothing) {
  EXPECT_TRUE(kestrum::COLLIDINGPAIRS(nullptr, 0).empty());
  Polygon one = shapeOf(kSquare);
  one.plumbMinX = 7;  // stale on purpose: the double loop never refreshes a lone shape
  for (int32_t count : {-5, 0, 1}) {
    EXPECT_TRUE(kestrum::COLLIDINGPAIRS(&one, count).empty()) << count;
  }
  EXPECT_EQ(one.plumbMinX, 7);
}

struct HandMadeCase {
  const char* what;
  std::vector<std::vector<Point>> shapes;
  std::vector<Point> origins;
  std::vector<CollisionPair> expected;
};

void PrintTo(const HandMadeCase& c, std::ostream* os) { *os << c.what; }

const HandMadeCase kHandMadeCases[] = {
    {"triangle inside the square: one way only", {kSquare, kSmallTriangle}, {{0, 0}, {0, 0}}, {{0, 1}}},
    {"square listed second", {kSmallTriangle, kSquare}, {{0, 0}, {0, 0}}, {{1, 0}}},
    {"plus sign: edges cross, no vertex inside",
     {{{0, 4}, {20, 4}, {20, 6}, {0, 6}}, {{9, -5}, {11, -5}, {11, 15}, {9, 15}}},
     {{0, 0}, {0, 0}},
     {}},
    {"identical squares hold each other's vertices", {kSquare, kSquare}, {{0, 0}, {0, 0}}, {{0, 1}, {1, 0}}},
    {"boxes touching at x = 10: the right side counts as inside", {kSquare, kSquare}, {{0, 0}, {10, 0}}, {{0, 1}}},
    {"boxes 0.5 apart", {kSquare, kSquare}, {{0, 0}, {10.5, 0}}, {}},
    {"empty shapes between", {kSquare, {}, kSmallTriangle, {}}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 2}}},
    {"three in a row, first and last apart",
     {kSquare, kSquare, kSquare},
     {{0, 0}, {6, 3}, {12, 6}},
     {{0, 1}, {1, 0}, {1, 2}, {2, 1}}},
};

class HandMadePairs : public ::testing::TestWithParam<HandMadeCase> {};

TEST_P(HandMadePairs, GiveTheExpectedPairs) {
  const HandMadeCase& c = GetParam();
  std::vector<Polygon> world;
  for (size_t i = 0; i < c.shapes.size(); ++i) world.push_back(shapeOf(c.shapes[i], c.origins[i].x, c.origins[i].y));
  std::vector<Polygon> copy = cloneAll(world);
  const std::vector<CollisionPair> got = kestrum::COLLIDINGPAIRS(world.data(), static_cast<int32_t>(world.size()));
  EXPECT_EQ(describe(got), describe(c.expected)) << c.what;
  EXPECT_EQ(describe(doubleLoop(copy)), describe(c.expected)) << c.what << " (the double loop itself)";
  expectSameAsDoubleLoop(world, c.what);
}

INSTANTIATE_TEST_SUITE_P(HandMade, HandMadePairs, ::testing::ValuesIn(kHandMadeCases),
                         [](const auto& info) { return vexlo_test::caseName(info.param.what); });

// ---- Random worlds ------------------------------------------------------------

class WorldMaker : public vexlo_test::RandomSource {
 public:
  using RandomSource::RandomSource;

  // count shapes in a square of side `spread`: stars of 1 to 40 vertices,
  // turned and scaled; small shapes on an integer grid at integer places
  // (boxes that touch exactly, vertices on edges); empty shapes; exact
  // copies of earlier shapes; now and then far away. With `odd`, some get
  // a NaN or infinite coordinate, origin, angle or scale, or scale zero.
  std::vector<Polygon> make(int count, double spread, bool odd) {
    std::vector<Polygon> world;
    for (int i = 0; i < count; ++i) {
      if (i > 0 && chance(0.08)) {
        world.push_back(cloneOf(world[static_cast<size_t>(integer(0, i - 1))]));
        continue;
      }
      if (chance(0.06)) {
        world.push_back(Polygon());
        continue;
      }
      Polygon s;
      if (chance(0.3)) {
        const int n = integer(1, 8);
        for (int k = 0; k < n; ++k) kestrum::ADDVERTEX(s, integer(-3, 3), integer(-3, 3), 0xFFFFFFFF, 0, 1);
        s.x = integer(-4, 4) * std::round(spread / 8);
        s.y = integer(-4, 4) * std::round(spread / 8);
        if (chance(0.5)) s.x += integer(-3, 3), s.y += integer(-3, 3);
      } else {
        const int n = integer(1, 40);
        for (int k = 0; k < n; ++k) {
          const double a = 2 * std::numbers::pi * k / n, r = uniform(0.3, 1.0);
          kestrum::ADDVERTEX(s, r * std::cos(a), r * std::sin(a), 0xFFFFFFFF, 0, 1);
        }
        s.x = uniform(-spread / 2, spread / 2);
        s.y = uniform(-spread / 2, spread / 2);
        s.angle = uniform(-7, 7);
        s.scale = uniform(0.5, spread / 4 + 1);
        if (chance(0.03)) s.x += 1e9;
      }
      if (odd && chance(0.15)) spoil(s);
      world.push_back(std::move(s));
    }
    return world;
  }

 private:
  void spoil(Polygon& s) {
    const double values[] = {kNaN, kInf, -kInf, 0.0, -0.0, 1e308};
    const double v = values[integer(0, 5)];
    switch (integer(0, 5)) {
      case 0: s.vertices[0].x = v; break;  // vertex 0 sets the box's start
      case 1: s.vertices[s.vertexCount - 1].y = v; break;
      case 2: s.x = v; break;
      case 3: s.y = v; break;
      case 4: s.angle = v; break;
      default: s.scale = v; break;
    }
  }
};

TEST(CollidingPairs, EqualsTheDoubleLoopOnRandomWorlds) {
  WorldMaker maker(0x5EED12);
  const int kCounts[] = {2, 3, 5, 10, 30, 100, 250};
  for (int count : kCounts) {
    for (double spread : {4.0, 40.0, 400.0}) {
      for (int round = 0; round < 4; ++round) {
        std::vector<Polygon> world = maker.make(count, spread, false);
        expectSameAsDoubleLoop(world, "count " + std::to_string(count) + ", spread " + std::to_string(spread) +
                                          ", round " + std::to_string(round));
      }
    }
  }
}

TEST(CollidingPairs, EqualsTheDoubleLoopWithNaNInfinityAndZeroScale) {
  WorldMaker maker(0x0DD5);
  for (int round = 0; round < 30; ++round) {
    std::vector<Polygon> world = maker.make(round < 10 ? 8 : 120, round % 2 ? 10.0 : 60.0, true);
    expectSameAsDoubleLoop(world, "odd world " + std::to_string(round));
  }
}

TEST(CollidingPairs, EachKindOfOddNumberAlone) {
  // A heap of overlapping squares with one of them spoiled, one way at a time.
  const double values[] = {kNaN, kInf, -kInf, 0.0};
  for (int field = 0; field < 5; ++field) {
    for (double v : values) {
      std::vector<Polygon> world;
      for (int i = 0; i < 6; ++i) world.push_back(shapeOf(kSquare, i * 3.0, i * 2.0, 0.1 * i, 1.0 + 0.1 * i));
      Polygon& s = world[2];
      double* targets[] = {&s.vertices[0].x, &s.vertices[2].y, &s.x, &s.angle, &s.scale};
      *targets[field] = v;
      expectSameAsDoubleLoop(world, "field " + std::to_string(field) + " = " + std::to_string(v));
    }
  }
}

TEST(CollidingPairs, ShapesReachingOverManyOthersInHeight) {
  // A column of small squares, touching and overlapping, and shapes that
  // reach over much or all of its height: tall poles through it, one
  // reaching to infinity, a second pole beside the first.
  std::vector<Polygon> world;
  for (int i = 0; i < 200; ++i) world.push_back(shapeOf(kSquare, (i % 3) * 4.0, i * 9.5));
  world.push_back(shapeOf({{0, 0}, {2, 0}, {2, 2000}, {0, 2000}}, 3, -5));
  world.push_back(shapeOf({{0, 0}, {3, 0}, {3, 1500}, {0, 1500}}, 4, 40));
  world.push_back(shapeOf({{0, 0}, {1, 0}, {1, kInf}, {0, 10}}, 6, 100));
  world.push_back(shapeOf({{-1, 0}, {1, 0}, {0, 2}}, 5, 300, 0.3, 2));
  expectSameAsDoubleLoop(world, "column and poles");
}

// ---- The example's shapes -------------------------------------------------------

TEST(CollidingPairs, EqualsTheDoubleLoopOnTheExampleShapes) {
  std::vector<Polygon> kinds;
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLE_SHAPES_DIR)) {
    if (entry.path().extension() != ".poly") continue;
    Polygon p;
    ASSERT_TRUE(kestrum::LOAD_POLYGON(entry.path().string(), p)) << entry.path();
    kinds.push_back(std::move(p));
  }
  ASSERT_GE(kinds.size(), 3u);
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<Polygon> world;
  for (int i = 0; i < 300; ++i) {
    Polygon s = cloneOf(kinds[static_cast<size_t>(i) % kinds.size()]);
    s.x = u(rng) * 640, s.y = u(rng) * 480, s.angle = u(rng) * 7, s.scale = 0.5 + u(rng);
    world.push_back(std::move(s));
  }
  expectSameAsDoubleLoop(world, "example shapes");
}

// ---- Threads and memory -------------------------------------------------------------

TEST(CollidingPairs, SeveralThreadsOnSeparateArraysAtOnce) {
  constexpr int kThreads = 4;
  std::vector<std::vector<Polygon>> worlds;
  std::vector<std::vector<CollisionPair>> expected;
  WorldMaker maker(77);
  for (int t = 0; t < kThreads; ++t) {
    worlds.push_back(maker.make(200, 30, t % 2 == 1));
    std::vector<Polygon> copy = cloneAll(worlds.back());
    expected.push_back(doubleLoop(copy));
  }
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<CollisionPair> pairs;
      for (int round = 0; round < 50; ++round) {
        kestrum::FINDCOLLIDINGPAIRS(worlds[t].data(), static_cast<int32_t>(worlds[t].size()), pairs);
        if (describe(pairs) != describe(expected[t])) ++wrong[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(CollidingPairs, OutOfMemoryGivesTheWholeAnswerOrSaysSo) {
  // 300 twelve-pointed stars, scattered thinly enough that the pairs take
  // less memory than the world coordinates.
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<Polygon> world;
  for (int i = 0; i < 300; ++i) {
    std::vector<Point> star;
    for (int k = 0; k < 24; ++k) {
      const double a = std::numbers::pi * k / 12, r = k % 2 ? 4 : 10;
      star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    world.push_back(shapeOf(star, u(rng) * 300, u(rng) * 300, u(rng) * 7));
  }
  std::vector<Polygon> copy = cloneAll(world);
  const std::vector<CollisionPair> expectedPairs = doubleLoop(copy);
  const std::string expected = describe(expectedPairs);
  ASSERT_NE(expected, "none");
  const int32_t n = static_cast<int32_t>(world.size());
  // First the world coordinates (one array of x for all vertices, one of y)
  // cannot be had, while the boxes and the pairs can: the answer comes the
  // slow way. Then nothing of any size can be had: no answer, and it says so.
  // Each call runs in a thread of its own: a thread keeps its working memory
  // from call to call, and a fresh one has none yet.
  size_t vertices = 0;
  for (const Polygon& s : world) vertices += static_cast<size_t>(s.vertexCount);
  const size_t coordinates = vertices * sizeof(double);
  ASSERT_GT(coordinates, world.size() * 64);
  ASSERT_GT(coordinates, 4 * expectedPairs.size() * sizeof(CollisionPair));
  for (size_t limit : {coordinates, size_t{64}}) {
    std::vector<CollisionPair> pairs = {{1, 2}};
    for (Polygon& s : world) {
      if (s.vertexCount > 0) s.plumbMinX = 12345;  // empty shapes keep theirs, as in the double loop
    }
    bool complete = false;
    int refusals = 0;
    std::thread([&] {
      allocation_probe::FailingFrom failing(limit);
      complete = kestrum::FINDCOLLIDINGPAIRS(world.data(), n, pairs);
      refusals = allocation_probe::refusals();
    }).join();
    EXPECT_GT(refusals, 0) << limit;
    if (limit == coordinates) {
      // Only the world coordinates are refused: the pairs come the slow way.
      EXPECT_TRUE(complete);
      EXPECT_EQ(describe(pairs), expected);
    } else {
      EXPECT_FALSE(complete);
      EXPECT_TRUE(pairs.empty()) << limit;
    }
    for (size_t i = 0; i < world.size(); ++i) {
      EXPECT_TRUE(sameBits(world[i].plumbMinX, copy[i].plumbMinX)) << "plumb lines refreshed anyway, shape " << i;
    }
  }
  // With memory back, the same answer.
  EXPECT_EQ(describe(kestrum::COLLIDINGPAIRS(world.data(), n)), expected);
}

}  // namespace
