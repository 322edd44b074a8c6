// SHAPESOVERLAP against a reference written from the definition in exact
// integer arithmetic: on integer coordinates placed at angle 0 and scale 1
// every world coordinate is an integer, so orientations are exact 64-bit
// cross products and the reference cannot round. Crafted cases cover the
// meetings that rounding or a careless rule gets wrong; random worlds
// (small shapes, and large ones that go through the sweep) cover the rest,
// at every kernel level. Rotated and scaled placements are checked against
// the same definition on the world copy, with the library's exact
// orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "collision/shape_overlap.h"
#include "geometry/exact_predicates.h"
#include "kestrum/kestrum.h"
#include "support/case_names.h"
#include "support/kernel_levels.h"
#include "support/random_shapes.h"
#include "support/shape_helpers.h"

using kestrum::Polygon;
using kestrum::Vertex;
using vexlo_test::shapeOf;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A drawing point: coordinates and whether the pen is lifted before it.
using P = vexlo_test::DrawPoint;

// A closed rectangle, drawn back to its first corner.
std::vector<P> box(double x0, double y0, double x1, double y1, bool up = false) {
  return {{x0, y0, up}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

std::vector<P> join(std::vector<P> a, const std::vector<P>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- The reference: the definition, literally ----------------------------------

// Any exact orientation; the integer one and the library's exact one.
using Orient = int (*)(double, double, double, double, double, double);

int orientInteger(double ax, double ay, double bx, double by, double cx, double cy) {
  const int64_t d = (static_cast<int64_t>(ax) - static_cast<int64_t>(cx)) * (static_cast<int64_t>(by) - static_cast<int64_t>(cy)) -
                    (static_cast<int64_t>(ay) - static_cast<int64_t>(cy)) * (static_cast<int64_t>(bx) - static_cast<int64_t>(cx));
  return (d > 0) - (d < 0);
}

int orientExpansion(double ax, double ay, double bx, double by, double cx, double cy) {
  return kestrum::geometry::orient2dExact(ax, ay, bx, by, cx, cy);
}

struct Seg {
  double ax, ay, bx, by;
};

struct Drawn {
  std::vector<Seg> segments;              // single points as a == b
  std::vector<std::vector<Seg>> closed;   // the edges of each closed stroke
  std::vector<std::pair<double, double>> points;
  bool finite = true;
};

Drawn drawnOf(const Polygon& s) {
  Drawn d;
  std::unique_ptr<Vertex[]> w(kestrum::APPLYTRANSFORMATION(s));
  const int n = s.vertexCount;
  for (int k = 0; k < n; ++k) {
    if (!std::isfinite(w[k].x) || !std::isfinite(w[k].y)) d.finite = false;
    d.points.push_back({w[k].x, w[k].y});
  }
  int start = 0;
  while (start < n) {
    int end = start + 1;
    while (end < n && w[end].penUp == 0) ++end;
    std::vector<Seg> stroke;
    if (end - start == 1) d.segments.push_back({w[start].x, w[start].y, w[start].x, w[start].y});
    for (int k = start + 1; k < end; ++k) stroke.push_back({w[k - 1].x, w[k - 1].y, w[k].x, w[k].y});
    d.segments.insert(d.segments.end(), stroke.begin(), stroke.end());
    if (end - start >= 2 && w[end - 1].x == w[start].x && w[end - 1].y == w[start].y) d.closed.push_back(stroke);
    start = end;
  }
  return d;
}

bool onSegment(Orient orient, const Seg& s, double px, double py) {
  return orient(s.ax, s.ay, s.bx, s.by, px, py) == 0 && std::min(s.ax, s.bx) <= px && px <= std::max(s.ax, s.bx) &&
         std::min(s.ay, s.by) <= py && py <= std::max(s.ay, s.by);
}

bool meet(Orient orient, const Seg& s, const Seg& t) {
  if (onSegment(orient, s, t.ax, t.ay) || onSegment(orient, s, t.bx, t.by) || onSegment(orient, t, s.ax, s.ay) ||
      onSegment(orient, t, s.bx, s.by)) {
    return true;
  }
  // A proper crossing: each segment's ends strictly on both sides of the other.
  return orient(s.ax, s.ay, s.bx, s.by, t.ax, t.ay) * orient(s.ax, s.ay, s.bx, s.by, t.bx, t.by) < 0 &&
         orient(t.ax, t.ay, t.bx, t.by, s.ax, s.ay) * orient(t.ax, t.ay, t.bx, t.by, s.bx, s.by) < 0;
}

// Even-odd over all closed strokes, for a point on none of them: crossings
// of the horizontal ray to the right.
bool inside(Orient orient, const Drawn& d, double px, double py) {
  int crossings = 0;
  for (const auto& stroke : d.closed) {
    for (const Seg& e : stroke) {
      if ((e.ay > py) == (e.by > py)) continue;
      const int o = orient(e.ax, e.ay, e.bx, e.by, px, py);
      crossings += e.by > e.ay ? o > 0 : o < 0;
    }
  }
  return crossings & 1;
}

int reference(Orient orient, const Polygon& first, const Polygon& second) {
  const Drawn a = drawnOf(first), b = drawnOf(second);
  if (first.vertexCount == 0 || second.vertexCount == 0 || !a.finite || !b.finite) return 0;
  for (const Seg& s : a.segments) {
    for (const Seg& t : b.segments) {
      if (meet(orient, s, t)) return 1;
    }
  }
  // No meeting: every vertex of each lies off the other's drawing.
  for (const auto& [x, y] : b.points) {
    if (inside(orient, a, x, y)) return 1;
  }
  for (const auto& [x, y] : a.points) {
    if (inside(orient, b, x, y)) return 1;
  }
  return 0;
}

// ---- Crafted cases -------------------------------------------------------------

struct Case {
  const char* name;
  std::vector<P> first;
  std::vector<P> second;
  int expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> craftedCases() {
  const std::vector<P> square = box(0, 0, 10, 10);
  const std::vector<P> donut = join(box(0, 0, 30, 30), box(10, 10, 20, 20, true));
  return {
      {"bars in an X, no vertex inside", box(0, 4, 10, 6), box(4, -5, 6, 15), 1},
      {"thin cross over a bar", box(-10, 4, 20, 6), join(box(4, -5, 6, 15), box(-1, 3, 11, 7, true)), 1},
      {"T-touch: an end on the other's inside", {{0, 0}, {10, 0}}, {{5, 0}, {5, 5}}, 1},
      {"T just short of touching", {{0, 0}, {10, 0}}, {{5, 1}, {5, 5}}, 0},
      {"shared vertex of open strokes", {{0, 0}, {5, 5}}, {{5, 5}, {10, 0}}, 1},
      {"collinear, overlapping", {{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}, 1},
      {"collinear, touching at an end", {{0, 0}, {10, 0}}, {{10, 0}, {15, 0}}, 1},
      {"collinear, apart", {{0, 0}, {10, 0}}, {{11, 0}, {15, 0}}, 0},
      {"diagonal collinear, apart", {{0, 0}, {3, 3}}, {{4, 4}, {9, 9}}, 0},
      {"vertical collinear, overlapping", {{0, 0}, {0, 10}}, {{0, 10}, {0, 3}}, 1},
      {"squares sharing an edge", square, box(10, 0, 20, 10), 1},
      {"squares sharing a corner", square, box(10, 10, 20, 20), 1},
      {"square wholly inside another", square, box(2, 2, 8, 8), 1},
      {"square wholly around another", box(-5, -5, 15, 15), square, 1},
      {"shape inside the other's hole", donut, box(13, 13, 17, 17), 0},
      {"shape in the ring between outline and hole", donut, box(3, 3, 7, 7), 1},
      {"shape covering the donut", donut, box(-5, -5, 35, 35), 1},
      {"open stroke through a closed one", square, {{-5, 5}, {15, 5}}, 1},
      {"open stroke inside a closed one", square, {{2, 2}, {3, 7}, {8, 3}}, 1},
      {"open V: nothing inside its mouth", {{0, 10}, {5, 0}, {10, 10}}, box(4, 5, 6, 7), 0},
      {"square not drawn back to its start is open", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, box(4, 4, 6, 6), 0},
      {"pen-up jump is no edge", {{0, 0}, {10, 0}, {0, 10, true}, {10, 10}}, {{5, 3}, {5, 7}}, 0},
      {"pen-up jump across a closed square", join(box(0, 0, 2, 2), {{20, 20, true}, {22, 22}}), box(8, 8, 12, 12), 0},
      {"single point on an edge", square, {{10, 5}}, 1},
      {"single point inside", square, {{5, 5}}, 1},
      {"single point outside", square, {{11, 5}}, 0},
      {"single points, equal", {{3, 4}}, {{3, 4}}, 1},
      {"single points, apart", {{3, 4}}, {{3, 5}}, 0},
      {"point stroke after a pen-up inside", {{-20, -20}, {-19, -19}, {5, 5, true}}, square, 1},
      {"zero-length segment on an edge", {{10, 5}, {10, 5}}, square, 1},
      {"boxes overlap, shapes apart", {{0, 0}, {10, 10}}, {{10, 0}, {6, 3}}, 0},
  };
}

class CraftedOverlap : public ::testing::TestWithParam<Case> {};

TEST_P(CraftedOverlap, MatchesTheDefinitionBothWays) {
  const Case& c = GetParam();
  const Polygon a = shapeOf(c.first), b = shapeOf(c.second);
  EXPECT_EQ(kestrum::SHAPESOVERLAP(a, b), c.expected) << c.name;
  EXPECT_EQ(kestrum::SHAPESOVERLAP(b, a), c.expected) << c.name << " (reversed)";
  EXPECT_EQ(reference(orientInteger, a, b), c.expected) << c.name << " (reference)";
}

INSTANTIATE_TEST_SUITE_P(Crafted, CraftedOverlap, ::testing::ValuesIn(craftedCases()),
                         [](const auto& info) { return vexlo_test::caseName(info.param.name); });

TEST(ShapesOverlap, CrossingBarsThatTestCollisionMisses) {
  Polygon a = shapeOf(box(0, 4, 10, 6)), b = shapeOf(box(4, -5, 6, 15));
  EXPECT_EQ(kestrum::TESTCOLLISION(a, b), 0);
  EXPECT_EQ(kestrum::TESTCOLLISION(b, a), 0);
  EXPECT_EQ(kestrum::SHAPESOVERLAP(a, b), 1);
}

TEST(ShapesOverlap, TheBranchFreeFilterIsNeverSureAndWrongDownToSubnormalProducts) {
  // Nearly collinear points, whose determinant is a small difference of two
  // products, at sizes where the products are normal, where they underflow
  // to subnormals, and where they vanish. Scaling by a power of two keeps
  // the determinant's sign, so the truth is the exact predicate's on the
  // points scaled up to ordinary sizes.
  std::mt19937_64 rng(31);
  std::uniform_int_distribution<int64_t> coordinate(-(int64_t{1} << 26), int64_t{1} << 26);
  std::uniform_int_distribution<int> nudge(-2, 2);
  int sure = 0;
  for (int exponent : {-500, -530, -545, -550, -552, -554, -556, -560}) {
    for (int trial = 0; trial < 4000; ++trial) {
      const int64_t ax = coordinate(rng), ay = coordinate(rng), bx = coordinate(rng), by = coordinate(rng);
      // c near the line through a and b: a point of it, moved by a unit or two.
      const int64_t cx = ax + (bx - ax) / 2 + nudge(rng), cy = ay + (by - ay) / 2 + nudge(rng);
      const auto tiny = [exponent](int64_t v) { return std::ldexp(static_cast<double>(v), exponent); };
      const int truth = kestrum::geometry::orient2dExact(static_cast<double>(ax), static_cast<double>(ay),
                                                         static_cast<double>(bx), static_cast<double>(by),
                                                         static_cast<double>(cx), static_cast<double>(cy));
      const int filtered = kestrum::detail::sureOrient(tiny(ax), tiny(ay), tiny(bx), tiny(by), tiny(cx), tiny(cy));
      sure += filtered != 0;
      ASSERT_TRUE(filtered == 0 || filtered == truth)
          << "2^" << exponent << ": " << ax << "," << ay << " " << bx << "," << by << " " << cx << "," << cy;
      ASSERT_EQ(kestrum::detail::orientSoon(tiny(ax), tiny(ay), tiny(bx), tiny(by), tiny(cx), tiny(cy)),
                filtered != 0 ? filtered : kestrum::geometry::orient2d(tiny(ax), tiny(ay), tiny(bx), tiny(by), tiny(cx), tiny(cy)));
    }
  }
  EXPECT_GT(sure, 1000);  // the filter still settles the ordinary sizes
}

TEST(ShapesOverlap, PlacementsThatAreNotNumbersOverlapNothing) {
  const Polygon square = shapeOf(box(0, 0, 10, 10));
  struct Placement {
    const char* name;
    double x, y, angle, scale;
  };
  const std::vector<Placement> bad = {{"NaN x", kNaN, 0, 0, 1},    {"NaN angle", 0, 0, kNaN, 1},
                                      {"NaN scale", 0, 0, 0, kNaN}, {"infinite x", kInf, 0, 0, 1},
                                      {"infinite scale", 0, 0, 0, kInf}, {"overflowing scale", 0, 0, 0, 1e308}};
  for (const Placement& p : bad) {
    const Polygon s = shapeOf(box(0, 0, 10, 10), p.x, p.y, p.angle, p.scale);
    EXPECT_EQ(kestrum::SHAPESOVERLAP(square, s), 0) << p.name;
    EXPECT_EQ(kestrum::SHAPESOVERLAP(s, square), 0) << p.name;
    EXPECT_EQ(kestrum::SHAPESOVERLAP(s, s), 0) << p.name;
  }
  // Zero scale: the whole shape is the one point at its origin.
  EXPECT_EQ(kestrum::SHAPESOVERLAP(square, shapeOf(box(0, 0, 100, 100), 5, 5, 0, 0)), 1);
  EXPECT_EQ(kestrum::SHAPESOVERLAP(square, shapeOf(box(0, 0, 100, 100), 10, 0, 0, 0)), 1);
  EXPECT_EQ(kestrum::SHAPESOVERLAP(square, shapeOf(box(0, 0, 100, 100), 11, 5, 0, 0)), 0);
  // Empty shapes overlap nothing.
  EXPECT_EQ(kestrum::SHAPESOVERLAP(square, Polygon()), 0);
  EXPECT_EQ(kestrum::SHAPESOVERLAP(Polygon(), square), 0);
}

// ---- Random worlds -------------------------------------------------------------

std::vector<P> randomDrawing(std::mt19937_64& rng, int maxVertices, int spread) {
  return vexlo_test::randomDrawing<P>(rng, maxVertices, spread);
}

// A closed star of n integer points (radius up to r), for the large shapes.
std::vector<P> randomStar(std::mt19937_64& rng, int n, double r) {
  std::uniform_real_distribution<double> u(0.3, 1.0);
  std::vector<P> out;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * k / n, d = r * u(rng);
    out.push_back({std::round(d * std::cos(a)), std::round(d * std::sin(a))});
  }
  out.push_back(out[0]);
  return out;
}

class ShapesOverlapAtKernelLevel : public vexlo_test::AtKernelLevel {};

TEST_P(ShapesOverlapAtKernelLevel, RandomIntegerWorldsMatchTheExactReference) {
  std::mt19937_64 rng(77 + GetParam());
  std::uniform_int_distribution<int> place(0, 30);
  std::vector<Polygon> world;
  for (int i = 0; i < 120; ++i) {
    world.push_back(shapeOf(randomDrawing(rng, 24, 8), place(rng), place(rng)));
  }
  int overlapping = 0;
  for (size_t i = 0; i < world.size(); ++i) {
    for (size_t j = i; j < world.size(); ++j) {
      const int expected = reference(orientInteger, world[i], world[j]);
      ASSERT_EQ(kestrum::SHAPESOVERLAP(world[i], world[j]), expected)
          << i << " " << j << "\n" << vexlo_test::shapeText(world[i]) << vexlo_test::shapeText(world[j]);
      ASSERT_EQ(kestrum::SHAPESOVERLAP(world[j], world[i]), expected)
          << j << " " << i << "\n" << vexlo_test::shapeText(world[j]) << vexlo_test::shapeText(world[i]);
      overlapping += expected;
    }
  }
  // Both answers are common, so both are really tested.
  EXPECT_GT(overlapping, 1000);
  EXPECT_LT(overlapping, 7000);
}

TEST_P(ShapesOverlapAtKernelLevel, LargeShapesGoThroughTheSweepAndMatchTheReference) {
  std::mt19937_64 rng(5 + GetParam());
  std::uniform_int_distribution<int> place(0, 700), size(40, 300);
  int overlapping = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const Polygon a = shapeOf(randomStar(rng, size(rng), 200), place(rng), place(rng));
    // Stars, and long random zigzags whose strokes cross the star many times.
    const Polygon b = trial % 2 == 0 ? shapeOf(randomStar(rng, size(rng), 200), place(rng), place(rng))
                                     : shapeOf(randomDrawing(rng, 200, 150), place(rng), place(rng));
    const int expected = reference(orientInteger, a, b);
    ASSERT_EQ(kestrum::SHAPESOVERLAP(a, b), expected)
        << trial << "\n" << vexlo_test::shapeText(a) << vexlo_test::shapeText(b);
    ASSERT_EQ(kestrum::SHAPESOVERLAP(b, a), expected)
        << trial << "\n" << vexlo_test::shapeText(b) << vexlo_test::shapeText(a);
    overlapping += expected;
  }
  EXPECT_GT(overlapping, 5);
  EXPECT_LT(overlapping, 38);
}

TEST_P(ShapesOverlapAtKernelLevel, TurnedAndScaledShapesMatchTheDefinitionOnTheWorldCopy) {
  std::mt19937_64 rng(31 + GetParam());
  std::uniform_real_distribution<double> place(0, 30), angle(-4, 4), scale(0.2, 3);
  std::vector<Polygon> world;
  for (int i = 0; i < 60; ++i) {
    world.push_back(shapeOf(randomDrawing(rng, 90, 8), place(rng), place(rng), angle(rng), scale(rng)));
  }
  // Touching by construction: the same shape twice, and a shape sharing a
  // vertex's exact world position with another.
  const std::vector<P> twice = randomDrawing(rng, 20, 8);
  world.push_back(shapeOf(twice, 3.3, 4.4, 0.7, 1.3));
  world.push_back(shapeOf(twice, 3.3, 4.4, 0.7, 1.3));
  for (size_t i = 0; i < world.size(); ++i) {
    for (size_t j = i; j < world.size(); ++j) {
      const int expected = reference(orientExpansion, world[i], world[j]);
      ASSERT_EQ(kestrum::SHAPESOVERLAP(world[i], world[j]), expected)
          << i << " " << j << "\n" << vexlo_test::shapeText(world[i]) << vexlo_test::shapeText(world[j]);
      ASSERT_EQ(kestrum::SHAPESOVERLAP(world[j], world[i]), expected)
          << j << " " << i << "\n" << vexlo_test::shapeText(world[j]) << vexlo_test::shapeText(world[i]);
    }
  }
}

// A single point within a rounding unit of a closed stroke's sloped edge,
// just inside or just outside it: the edge's filter cannot tell, so only
// the exact predicate decides the even-odd count. The edge from (0, 0) to
// (3, 1) passes y = 1/3 at x = 1, which lies strictly between two doubles.
// The edge comes first, last, and in the middle of the stroke, so that it
// is decided both where edges go four at a time and where they go alone.
TEST_P(ShapesOverlapAtKernelLevel, PointsWithinARoundingOfAnEdgeAreDecidedExactly) {
  const double below = 1.0 / 3.0;  // rounded down
  ASSERT_LT(static_cast<long double>(below) * 3, 1.0L);  // exact in the 64-bit significand
  const double above = std::nextafter(below, 1.0);
  const std::vector<std::vector<P>> rings = {
      {{0, 0}, {3, 1}, {3, 0.75}, {3, 0.5}, {3, 0.25}, {3, 0}, {0, 0}},
      {{3, 0.75}, {3, 0.5}, {3, 0.25}, {3, 0}, {0, 0}, {3, 1}, {3, 0.75}},
      {{3, 0.5}, {3, 0.25}, {3, 0}, {0, 0}, {3, 1}, {3, 0.75}, {3, 0.5}},
      {{3, 0}, {0, 0}, {3, 1}, {3, 0}}};
  for (const std::vector<P>& ring : rings) {
    const Polygon shape = shapeOf(ring);
    for (const auto& [y, inside] : {std::pair{below, 1}, std::pair{above, 0}}) {
      const Polygon point = shapeOf(std::vector<P>{{1.0, y}});
      EXPECT_EQ(kestrum::SHAPESOVERLAP(point, shape), inside) << y << "\n" << vexlo_test::shapeText(shape);
      EXPECT_EQ(kestrum::SHAPESOVERLAP(shape, point), inside) << y << "\n" << vexlo_test::shapeText(shape);
      EXPECT_EQ(reference(orientExpansion, point, shape), inside);
    }
  }
}

// Open zigzags of 2 to 13 vertices (so no inside to fall into), met by a
// segment or a point at exactly one of their segments, each in turn: no
// segment may be left out of the test, wherever it falls among those taken
// four at a time.
TEST_P(ShapesOverlapAtKernelLevel, EverySegmentOfAStrokeIsTested) {
  for (int n = 2; n <= 13; ++n) {
    std::vector<P> zigzag;
    for (int i = 0; i < n; ++i) zigzag.push_back({static_cast<double>(i), static_cast<double>(i % 2)});
    const Polygon stroke = shapeOf(zigzag, 0.5, 0.25);
    for (int k = 1; k < n; ++k) {
      // Segment k runs from vertex k - 1 to vertex k and passes through
      // (k - 0.5, 0.5), here moved by the stroke's origin.
      const double x = k - 0.5 + 0.5, y = 0.5 + 0.25;
      const Polygon across = shapeOf(std::vector<P>{{x, -3}, {x, 4}});
      const Polygon on = shapeOf(std::vector<P>{{x, y}});
      const Polygon beside = shapeOf(std::vector<P>{{x, y + 0.125}});
      for (const auto& [other, expected] : {std::pair{&across, 1}, std::pair{&on, 1}, std::pair{&beside, 0}}) {
        EXPECT_EQ(kestrum::SHAPESOVERLAP(stroke, *other), expected) << n << " " << k;
        EXPECT_EQ(kestrum::SHAPESOVERLAP(*other, stroke), expected) << n << " " << k;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ShapesOverlapAtKernelLevel, vexlo_test::kKernelLevels, vexlo_test::kernelName);

}  // namespace
