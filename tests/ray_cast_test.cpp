// RAYCAST and RAYCASTLIST against a brute force over every drawn segment in
// exact integer arithmetic: on integer coordinates (shapes at angle 0, scale
// 1, integer origins) each fraction is a ratio of exact integers, compared
// by cross-multiplying, so the reference's first hit is exact; the library
// must name the same segment (and shape) and the correctly rounded fraction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kestrum/kestrum.h"
#include "support/kernel_levels.h"
#include "support/random_shapes.h"
#include "support/shape_helpers.h"

using kestrum::Polygon;
using kestrum::RayHit;
using kestrum::Vertex;
using vexlo_test::shapeOf;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct P {
  int64_t x, y;
  bool up = false;
};

// ---- The exact reference ---------------------------------------------------------

int64_t cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) { return ax * by - ay * bx; }
int sign(int64_t v) { return (v > 0) - (v < 0); }
int orient(const P& a, const P& b, const P& c) { return sign(cross(a.x - c.x, a.y - c.y, b.x - c.x, b.y - c.y)); }

bool onSegment(const P& a, const P& b, const P& p) {
  return orient(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

bool meet(const P& a, const P& b, const P& c, const P& d) {
  if (onSegment(a, b, c) || onSegment(a, b, d) || onSegment(c, d, a) || onSegment(c, d, b)) return true;
  return orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0;
}

// A fraction num / den, den > 0.
struct Fraction {
  int64_t num, den;
  bool operator<(const Fraction& o) const { return static_cast<__int128>(num) * o.den < static_cast<__int128>(o.num) * den; }
  double value() const { return static_cast<double>(num) / static_cast<double>(den); }
};

Fraction normalised(int64_t num, int64_t den) { return den < 0 ? Fraction{-num, -den} : Fraction{num, den}; }

// The exact first fraction of the ray f -> t on segment [a, b], which meets it.
Fraction firstFraction(const P& f, const P& t, const P& a, const P& b) {
  const int64_t rx = t.x - f.x, ry = t.y - f.y, ex = b.x - a.x, ey = b.y - a.y;
  if (orient(f, t, a) != 0 || orient(f, t, b) != 0) return normalised(cross(a.x - f.x, a.y - f.y, ex, ey), cross(rx, ry, ex, ey));
  if (rx == 0 && ry == 0) return {0, 1};
  if (onSegment(a, b, f)) return {0, 1};
  const int64_t length = rx * rx + ry * ry;
  const Fraction fa{(a.x - f.x) * rx + (a.y - f.y) * ry, length}, fb{(b.x - f.x) * rx + (b.y - f.y) * ry, length};
  return fb < fa ? fb : fa;
}

struct Expected {
  Fraction fraction;
  int32_t segment;
  P a, b;
};

// Every drawn segment of the shape (world points = points + origin).
std::optional<Expected> bruteForce(const std::vector<P>& points, int64_t ox, int64_t oy, const P& f, const P& t) {
  std::optional<Expected> best;
  const int32_t n = static_cast<int32_t>(points.size());
  for (int32_t k = 0; k < n; ++k) {
    const bool starts = k == 0 || points[static_cast<size_t>(k)].up;
    const bool single = starts && (k + 1 == n || points[static_cast<size_t>(k) + 1].up);
    if (starts && !single) continue;
    const P& pb = points[static_cast<size_t>(k)];
    const P& pa = single ? pb : points[static_cast<size_t>(k) - 1];
    const P a{pa.x + ox, pa.y + oy}, b{pb.x + ox, pb.y + oy};
    if (!meet(f, t, a, b)) continue;
    const Fraction q = firstFraction(f, t, a, b);
    if (!best || q < best->fraction) best = Expected{q, k, a, b};
  }
  return best;
}

void expectNormalFacesTheStart(const RayHit& hit, const P& f, const P& t, const P& a, const P& b) {
  const double ex = static_cast<double>(b.x - a.x), ey = static_cast<double>(b.y - a.y);
  const double rx = static_cast<double>(t.x - f.x), ry = static_cast<double>(t.y - f.y);
  if (ex == 0 && ey == 0) {
    // A point: the ray's reverse direction, nothing for a ray of no length.
    const double length = std::hypot(rx, ry);
    EXPECT_EQ(hit.normalX, length > 0 ? -rx / length : 0.0);
    EXPECT_EQ(hit.normalY, length > 0 ? -ry / length : 0.0);
    return;
  }
  EXPECT_NEAR(std::hypot(hit.normalX, hit.normalY), 1.0, 1e-12);
  EXPECT_NEAR(hit.normalX * ex + hit.normalY * ey, 0.0, 1e-9 * std::hypot(ex, ey)) << "perpendicular";
  const int side = orient(a, b, f);
  const double towardStart = hit.normalX * static_cast<double>(f.x - a.x) + hit.normalY * static_cast<double>(f.y - a.y);
  if (side != 0) {
    EXPECT_GT(towardStart, 0.0);
  } else if (cross(b.x - a.x, b.y - a.y, t.x - f.x, t.y - f.y) != 0) {
    // Starting on the segment's line and leaving it: against the ray. (A
    // ray along the segment is perpendicular to both normals.)
    EXPECT_LT(hit.normalX * static_cast<double>(t.x - f.x) + hit.normalY * static_cast<double>(t.y - f.y), 0.0);
  }
}

Vertex at(const P& p) { return Vertex(static_cast<double>(p.x), static_cast<double>(p.y), 0, 0); }

// ---- Crafted cases -----------------------------------------------------------------

TEST(RayCast, SquareHitFromOutsideAndInside) {
  const Polygon square = shapeOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
  RayHit hit;
  ASSERT_EQ(kestrum::RAYCAST(square, Vertex(-10, 5, 0, 0), Vertex(20, 5, 0, 0), hit), 1);
  EXPECT_EQ(hit.fraction, 1.0 / 3.0);
  EXPECT_EQ(hit.x, 0.0);
  EXPECT_EQ(hit.y, 5.0);
  EXPECT_EQ(hit.segment, 4);  // from (0, 10) back to (0, 0)
  EXPECT_EQ(hit.normalX, -1.0);
  EXPECT_EQ(hit.normalY, 0.0);
  // From inside: the far side, its normal facing inwards.
  ASSERT_EQ(kestrum::RAYCAST(square, Vertex(5, 5, 0, 0), Vertex(5, 25, 0, 0), hit), 1);
  EXPECT_EQ(hit.fraction, 0.25);
  EXPECT_EQ(hit.segment, 3);
  EXPECT_EQ(hit.normalY, -1.0);
  // Misses say so and leave the record alone.
  hit.segment = 77;
  EXPECT_EQ(kestrum::RAYCAST(square, Vertex(-10, 5, 0, 0), Vertex(-1, 5, 0, 0), hit), 0);
  EXPECT_EQ(kestrum::RAYCAST(square, Vertex(-10, 11, 0, 0), Vertex(20, 11, 0, 0), hit), 0);
  EXPECT_EQ(kestrum::RAYCAST(square, Vertex(kNaN, 5, 0, 0), Vertex(20, 5, 0, 0), hit), 0);
  EXPECT_EQ(kestrum::RAYCAST(shapeOf({{0, 0}, {10, 0}}, kNaN, 0), Vertex(5, -5, 0, 0), Vertex(5, 5, 0, 0), hit), 0);
  EXPECT_EQ(kestrum::RAYCAST(Polygon(), Vertex(5, -5, 0, 0), Vertex(5, 5, 0, 0), hit), 0);
  EXPECT_EQ(hit.segment, 77);
}

TEST(RayCast, TouchesAlongsAndPenUpJumps) {
  RayHit hit;
  // Grazing a corner counts.
  const Polygon square = shapeOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
  ASSERT_EQ(kestrum::RAYCAST(square, Vertex(-5, 15, 0, 0), Vertex(5, 5, 0, 0), hit), 1);
  EXPECT_EQ(hit.fraction, 0.5);
  // Along an edge: the first end reached, the normal against the ray.
  ASSERT_EQ(kestrum::RAYCAST(shapeOf({{0, 0}, {10, 0}}), Vertex(-4, 0, 0, 0), Vertex(16, 0, 0, 0), hit), 1);
  EXPECT_EQ(hit.fraction, 0.2);
  EXPECT_EQ(hit.x, 0.0);
  // Starting on a segment: fraction 0.
  ASSERT_EQ(kestrum::RAYCAST(shapeOf({{0, 0}, {10, 0}}), Vertex(3, 0, 0, 0), Vertex(3, 9, 0, 0), hit), 1);
  EXPECT_EQ(hit.fraction, 0.0);
  EXPECT_EQ(hit.normalY, -1.0);  // against the ray
  // A pen-up jump is no segment: the ray passes between the two strokes.
  EXPECT_EQ(kestrum::RAYCAST(shapeOf({{0, 0}, {10, 0}, {0, 10, true}, {10, 10}}), Vertex(3, 3, 0, 0), Vertex(7, 7, 0, 0),
                             hit),
            0);
  // A single-point stroke is hit where the ray passes through it.
  ASSERT_EQ(kestrum::RAYCAST(shapeOf({{-20, -20}, {-19, -19}, {5, 5, true}}), Vertex(0, 0, 0, 0), Vertex(10, 10, 0, 0), hit),
            1);
  EXPECT_EQ(hit.segment, 2);
  EXPECT_EQ(hit.fraction, 0.5);
  EXPECT_NEAR(hit.normalX, -std::sqrt(0.5), 1e-15);
}

// ---- Random integer worlds ----------------------------------------------------------

std::vector<P> randomDrawing(std::mt19937_64& rng, int maxVertices, int spread) {
  return vexlo_test::randomDrawing<P>(rng, maxVertices, spread);
}

// A failing random case for its message: the ray, then the shapes as files.
std::string rayCase(int trial, const P& f, const P& t, const Polygon* shapes, size_t count) {
  std::string text = "trial " + std::to_string(trial) + ": ray from " + std::to_string(f.x) + "," +
                     std::to_string(f.y) + " to " + std::to_string(t.x) + "," + std::to_string(t.y) + "\n";
  for (size_t i = 0; i < count; ++i) text += vexlo_test::shapeText(shapes[i]);
  return text;
}

// The random and turned cases run at every kernel level: shapes of up to 64
// vertices are placed and sided in vector lanes where the processor has
// them.
class RayCastAt : public vexlo_test::AtKernelLevel {};

TEST_P(RayCastAt, RandomIntegerShapesMatchTheExactFirstHit) {
  std::mt19937_64 rng(2024);
  std::uniform_int_distribution<int> coordinate(-12, 12), coin(0, 3);
  int hits = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const std::vector<P> points = randomDrawing(rng, 30, 8);
    const int64_t ox = coordinate(rng) / 3, oy = coordinate(rng) / 3;
    const Polygon shape = shapeOf(points, static_cast<double>(ox), static_cast<double>(oy));
    P f{coordinate(rng), coordinate(rng)}, t{coordinate(rng), coordinate(rng)};
    if (coin(rng) == 0) t = f;  // rays of no length
    if (coin(rng) == 0) {       // rays starting on a vertex, or along a segment
      const P& v = points[static_cast<size_t>(trial) % points.size()];
      f = {v.x + ox, v.y + oy};
    }
    const std::optional<Expected> expected = bruteForce(points, ox, oy, f, t);
    RayHit hit;
    const int32_t answer = kestrum::RAYCAST(shape, at(f), at(t), hit);
    ASSERT_EQ(answer, expected ? 1 : 0) << rayCase(trial, f, t, &shape, 1);
    if (!expected) continue;
    ++hits;
    ASSERT_EQ(hit.segment, expected->segment) << rayCase(trial, f, t, &shape, 1);
    ASSERT_EQ(hit.fraction, expected->fraction.value()) << rayCase(trial, f, t, &shape, 1);
    EXPECT_EQ(hit.x, static_cast<double>(f.x) + hit.fraction * static_cast<double>(t.x - f.x));
    EXPECT_EQ(hit.shape, 0);
    expectNormalFacesTheStart(hit, f, t, expected->a, expected->b);
  }
  EXPECT_GT(hits, 1000);
  EXPECT_LT(hits, 2900);
}

// Single strokes of 2 to 10 vertices, open or drawn back to their start
// (a closed 8-gon has nine), on a small integer grid so that rays often
// pass through vertices, run along segments or start on them: the shapes
// AVX-512 lanes cast at, and the cases they leave to the general search.
// A list of the shape twice must name the first copy, with the same hit.
// Turned and scaled, where no exact reference exists, the hit must equal
// the general search's bit for bit.
TEST_P(RayCastAt, SingleStrokesMatchTheExactFirstHit) {
  std::mt19937_64 rng(77);
  std::uniform_int_distribution<int> coordinate(-6, 6), length(2, 10), coin(0, 3);
  int hits = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<P> points;
    const int n = length(rng);
    const bool closed = n >= 4 && coin(rng) != 0;
    for (int k = 0; k < (closed ? n - 1 : n); ++k) points.push_back({coordinate(rng), coordinate(rng)});
    if (closed) points.push_back(points.front());
    const int64_t ox = coordinate(rng), oy = coordinate(rng);
    const Polygon shape = shapeOf(points, static_cast<double>(ox), static_cast<double>(oy));
    P f{coordinate(rng) + ox, coordinate(rng) + oy}, t{coordinate(rng) + ox, coordinate(rng) + oy};
    const P& v = points[static_cast<size_t>(trial) % points.size()];
    const P& w = points[static_cast<size_t>(trial + 1) % points.size()];
    switch (trial % 5) {
      case 1:  // through a vertex, from further out
        t = {v.x + ox, v.y + oy};
        break;
      case 2:  // along a segment, from before its start to past its end
        f = {2 * v.x - w.x + ox, 2 * v.y - w.y + oy}, t = {2 * w.x - v.x + ox, 2 * w.y - v.y + oy};
        break;
      case 3:  // from a vertex
        f = {v.x + ox, v.y + oy};
        break;
      case 4:
        if (coin(rng) == 0) t = f;  // of no length
        break;
    }
    // Turned and scaled, the same stroke must get the same hit, bit for bit,
    // as a copy with far single points added, which only the general
    // search takes (more than 64 vertices).
    Polygon turned = shapeOf(points, static_cast<double>(ox), static_cast<double>(oy), 0.37 * trial, 1.3);
    Polygon turnedLong = shapeOf(points, static_cast<double>(ox), static_cast<double>(oy), 0.37 * trial, 1.3);
    for (int k = 0; k < 60; ++k) kestrum::ADDVERTEX(turnedLong, 1e6 + k, 1e6, 0xFFFFFFFF, 1, 1);
    RayHit h1, h2;
    const int32_t r1 = kestrum::RAYCAST(turned, at(f), at(t), h1), r2 = kestrum::RAYCAST(turnedLong, at(f), at(t), h2);
    ASSERT_EQ(r1, r2) << rayCase(trial, f, t, &turned, 1);
    if (r1 == 1) {
      EXPECT_EQ(h1.segment, h2.segment) << rayCase(trial, f, t, &turned, 1);
      EXPECT_TRUE(vexlo_test::sameBits(h1.fraction, h2.fraction)) << rayCase(trial, f, t, &turned, 1);
      EXPECT_TRUE(vexlo_test::sameBits(h1.x, h2.x) && vexlo_test::sameBits(h1.y, h2.y));
      EXPECT_TRUE(vexlo_test::sameBits(h1.normalX, h2.normalX) && vexlo_test::sameBits(h1.normalY, h2.normalY))
          << rayCase(trial, f, t, &turned, 1);
    }

    const std::optional<Expected> expected = bruteForce(points, ox, oy, f, t);
    RayHit hit;
    const int32_t answer = kestrum::RAYCAST(shape, at(f), at(t), hit);
    ASSERT_EQ(answer, expected ? 1 : 0) << rayCase(trial, f, t, &shape, 1);
    if (!expected) continue;
    ++hits;
    ASSERT_EQ(hit.segment, expected->segment) << rayCase(trial, f, t, &shape, 1);
    ASSERT_EQ(hit.fraction, expected->fraction.value()) << rayCase(trial, f, t, &shape, 1);
    EXPECT_EQ(hit.x, static_cast<double>(f.x) + hit.fraction * static_cast<double>(t.x - f.x));
    expectNormalFacesTheStart(hit, f, t, expected->a, expected->b);
    const Polygon twice[2] = {shapeOf(points, static_cast<double>(ox), static_cast<double>(oy)),
                              shapeOf(points, static_cast<double>(ox), static_cast<double>(oy))};
    RayHit listed;
    ASSERT_EQ(kestrum::RAYCASTLIST(twice, 2, at(f), at(t), listed), 1);
    EXPECT_EQ(listed.shape, 0);
    EXPECT_EQ(listed.segment, hit.segment);
    EXPECT_EQ(listed.fraction, hit.fraction);
  }
  EXPECT_GT(hits, 1500);
}

TEST(RayCast, ListGivesTheFirstHitOverAllShapes) {
  std::mt19937_64 rng(99);
  std::uniform_int_distribution<int> place(0, 60), coordinate(-10, 70);
  int hits = 0;
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<std::vector<P>> drawings;
    std::vector<Polygon> shapes;
    std::vector<std::pair<int64_t, int64_t>> origins;
    for (int i = 0; i < 20; ++i) {
      drawings.push_back(randomDrawing(rng, 12, 5));
      origins.push_back({place(rng), place(rng)});
      shapes.push_back(shapeOf(drawings.back(), static_cast<double>(origins.back().first),
                               static_cast<double>(origins.back().second)));
    }
    shapes[3] = shapeOf(drawings[3], kNaN, 0);  // hit by nothing
    const P f{coordinate(rng), coordinate(rng)}, t{coordinate(rng), coordinate(rng)};
    std::optional<Expected> best;
    int32_t bestShape = -1;
    for (int32_t i = 0; i < 20; ++i) {
      if (i == 3) continue;
      const auto e = bruteForce(drawings[static_cast<size_t>(i)], origins[static_cast<size_t>(i)].first,
                                origins[static_cast<size_t>(i)].second, f, t);
      if (e && (!best || e->fraction < best->fraction)) best = e, bestShape = i;
    }
    RayHit hit;
    ASSERT_EQ(kestrum::RAYCASTLIST(shapes.data(), 20, at(f), at(t), hit), best ? 1 : 0)
        << rayCase(trial, f, t, shapes.data(), shapes.size());
    if (!best) continue;
    ++hits;
    EXPECT_EQ(hit.shape, bestShape) << rayCase(trial, f, t, shapes.data(), shapes.size());
    EXPECT_EQ(hit.segment, best->segment) << rayCase(trial, f, t, shapes.data(), shapes.size());
    EXPECT_EQ(hit.fraction, best->fraction.value()) << rayCase(trial, f, t, shapes.data(), shapes.size());
  }
  EXPECT_GT(hits, 50);
  RayHit hit;
  EXPECT_EQ(kestrum::RAYCASTLIST(nullptr, 3, Vertex(0, 0, 0, 0), Vertex(1, 1, 0, 0), hit), 0);
}

TEST_P(RayCastAt, TurnedShapesHitOnTheWorldCopysSegments) {
  // Off the integers the reference cannot be exact; the hit must still lie
  // on the named segment of the world copy.
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int trial = 0; trial < 300; ++trial) {
    Polygon shape;
    for (int k = 0; k < 12; ++k) kestrum::ADDVERTEX(shape, 10 * u(rng), 10 * u(rng), 0xFFFFFFFF, 0, 1);
    shape.angle = 3 * u(rng), shape.scale = 1 + u(rng) * 0.5, shape.x = u(rng), shape.y = u(rng);
    const Vertex f(20 * u(rng), 20 * u(rng), 0, 0), t(20 * u(rng), 20 * u(rng), 0, 0);
    RayHit hit;
    if (!kestrum::RAYCAST(shape, f, t, hit)) continue;
    std::unique_ptr<Vertex[]> w(kestrum::APPLYTRANSFORMATION(shape));
    const Vertex& a = w[static_cast<size_t>(hit.segment) - 1];
    const Vertex& b = w[static_cast<size_t>(hit.segment)];
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double distance = std::fabs((hit.x - a.x) * ey - (hit.y - a.y) * ex) / std::hypot(ex, ey);
    EXPECT_LT(distance, 1e-9) << trial << ", ray from " << f.x << "," << f.y << " to " << t.x << "," << t.y << "\n"
                              << vexlo_test::shapeText(shape);
  }
}

// Rays through and next to the world copy's vertices, where only exact
// sides decide: a shape of at most 64 vertices is filtered differently from
// a longer one, so the same shape with far single points added (more than
// 64 vertices, and nothing the rays can reach) must give the same hit, bit
// for bit. Rays that start on a drawn vertex must hit at fraction 0.
TEST_P(RayCastAt, ShortAndLongShapesDecideAlike) {
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> u(-1, 1);
  int hits = 0;
  for (int trial = 0; trial < 400; ++trial) {
    Polygon small, large;
    const int n = 3 + trial % 20;
    for (int k = 0; k < n; ++k) {
      const double x = 10 * u(rng), y = 10 * u(rng);
      const int32_t up = k > 0 && trial % 3 == 0 && k % 5 == 0;
      kestrum::ADDVERTEX(small, x, y, 0xFFFFFFFF, up, 1);
      kestrum::ADDVERTEX(large, x, y, 0xFFFFFFFF, up, 1);
    }
    for (int k = 0; k < 70; ++k) kestrum::ADDVERTEX(large, 1e6 + k, 1e6, 0xFFFFFFFF, 1, 1);
    small.angle = large.angle = 3 * u(rng);
    small.scale = large.scale = 1 + 0.5 * u(rng);
    small.x = large.x = u(rng), small.y = large.y = u(rng);
    std::unique_ptr<Vertex[]> w(kestrum::APPLYTRANSFORMATION(small));
    const Vertex& a = w[static_cast<size_t>(trial) % static_cast<size_t>(n)];
    const Vertex& b = w[static_cast<size_t>(trial * 7 + 1) % static_cast<size_t>(n)];
    // From a vertex, to another (or just past it, or just short of it).
    Vertex f(a.x, a.y, 0, 0), t(b.x, b.y, 0, 0);
    if (trial % 4 == 1) t.x = std::nextafter(t.x, INFINITY);
    if (trial % 4 == 2) t.y = std::nextafter(t.y, -INFINITY);
    if (trial % 4 == 3) f = Vertex(20 * u(rng), 20 * u(rng), 0, 0);  // from anywhere, through b
    const bool fromDrawnVertex = trial % 4 != 3;
    RayHit h1, h2;
    const int32_t r1 = kestrum::RAYCAST(small, f, t, h1), r2 = kestrum::RAYCAST(large, f, t, h2);
    const std::string what = "trial " + std::to_string(trial) + "\n" + vexlo_test::shapeText(small);
    ASSERT_EQ(r1, r2) << what;
    // Every vertex is drawn (each stroke has two or more vertices, or is a
    // single point), so a ray from one starts on the drawing.
    if (fromDrawnVertex) {
      ASSERT_EQ(r1, 1) << what;
      EXPECT_EQ(h1.fraction, 0.0) << what;
    }
    if (r1 == 0) continue;
    ++hits;
    EXPECT_EQ(h1.segment, h2.segment) << what;
    EXPECT_EQ(h1.fraction, h2.fraction) << what;
    EXPECT_EQ(h1.normalX, h2.normalX) << what;
    EXPECT_EQ(h1.normalY, h2.normalY) << what;
  }
  EXPECT_GT(hits, 300);
}

// The list skips shapes whose surrounding box the ray misses: that box must
// hold every placed vertex, also far from the origin and at large scales,
// where the placement rounds most. Rays ending exactly on a shape's
// outermost world vertex (and rays leaving from it, away from the shape)
// must still hit it, in the list as alone.
TEST_P(RayCastAt, ListKeepsShapesTouchedAtTheirOutermostVertex) {
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<Polygon> shapes(3);
    for (Polygon& shape : shapes) {
      for (int k = 0; k < 3 + trial % 9; ++k) kestrum::ADDVERTEX(shape, 10 * u(rng), 10 * u(rng), 0xFFFFFFFF, 0, 1);
      shape.angle = 7 * u(rng), shape.scale = std::ldexp(1 + u(rng), trial % 30 - 10);
      shape.x = std::ldexp(u(rng), trial % 40), shape.y = std::ldexp(u(rng), trial % 40);
    }
    const Polygon& target = shapes[1];
    int32_t outermost = 0;
    for (int32_t k = 1; k < target.vertexCount; ++k) {
      const Vertex& v = target.vertices[k];
      const Vertex& o = target.vertices[outermost];
      if (std::hypot(v.x, v.y) > std::hypot(o.x, o.y)) outermost = k;
    }
    std::unique_ptr<Vertex[]> w(kestrum::APPLYTRANSFORMATION(target));
    const Vertex end(w[static_cast<size_t>(outermost)].x, w[static_cast<size_t>(outermost)].y, 0, 0);
    // From further out along the line from the origin through the vertex.
    const double dx = end.x - target.x, dy = end.y - target.y;
    const Vertex far(end.x + dx, end.y + dy, 0, 0);
    for (const auto& [f, t] : {std::pair{far, end}, std::pair{end, far}}) {
      RayHit alone, listed;
      ASSERT_EQ(kestrum::RAYCAST(target, f, t, alone), 1) << trial << "\n" << vexlo_test::shapeText(target);
      ASSERT_EQ(kestrum::RAYCASTLIST(shapes.data() + 1, 1, f, t, listed), 1) << trial;
      EXPECT_EQ(listed.fraction, alone.fraction) << trial;
      EXPECT_EQ(listed.segment, alone.segment) << trial;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, RayCastAt, vexlo_test::kKernelLevels, vexlo_test::kernelName);

}  // namespace
