// TESTCOLLISION of a shape against 100,000 rotated and shifted copies of
// itself, for shapes of 8, 16 and 100 vertices, with Boost.Geometry's
// intersects() on the same pairs as a reference.
//
// The two answer different questions: TESTCOLLISION asks whether a vertex
// of the second shape lies inside the first (after the bounding-box test),
// intersects() whether the two polygons share any point. So the counts
// differ; the one relation that must hold, checked before timing, is that
// every pair TESTCOLLISION reports also intersects.
//
// Shapes: stars with random radii in [0.5, 1] (fixed seed) in their own
// frame, placed with scale 2.5 at angle 0.3 and origin (100, -50). Copies:
// the same vertex list at 100,000 placements (fixed seed): any angle, scale
// 2.5, origin moved by up to 6 along each axis, so that about half of the
// pairs pass the bounding-box test. One second Polygon is re-placed for each
// pair instead of holding 100,000 vertex arrays.
//
// Each benchmark makes kPasses passes over all pairs, each timed in thread
// CPU time; ns_per_pair comes from the fastest pass, the one least disturbed
// by whatever else runs on the machine. The Time and CPU columns are the
// usual means.
//
// TESTCOLLISION computes both shapes' world coordinates itself. For Boost
// the first shape's world ring is built once; the copy's world ring is
// rebuilt for every pair (the same rotation, scale and move as the library's),
// which is part of its time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/ring.hpp>

#include <time.h>

#include "kestrum/kestrum.h"

namespace {

namespace bg = boost::geometry;
using BoostPoint = bg::model::d2::point_xy<double>;
using BoostRing = bg::model::ring<BoostPoint, true, true>;

constexpr int kPairs = 100'000;
constexpr int kPasses = 5;

double threadCpuNanoseconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

struct Placement {
  double angle, x, y;
};

struct Case {
  kestrum::Polygon first;
  kestrum::Polygon second;  // the copy, re-placed for each pair
  std::vector<Placement> placements;
  BoostRing firstRing;
  bool reverseForBoost = false;  // Boost's ring model is clockwise
  long collisions = 0, boxOverlaps = 0, intersecting = 0;
  std::string error;
};

void fillStar(kestrum::Polygon& p, int n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> radius(0.5, 1.0);
  p.vertexCount = n;
  p.vertices = new kestrum::Vertex[n];
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    const double r = radius(rng);
    p.vertices[i] = kestrum::Vertex(r * std::cos(a), r * std::sin(a), 0xFFFFFFFF, 0);
  }
  p.scale = 2.5;
}

// The world ring of shape, closed, in Boost's orientation.
void worldRing(const kestrum::Polygon& shape, bool reverse, BoostRing& ring) {
  const double s = std::sin(shape.angle), c = std::cos(shape.angle);
  ring.clear();
  const int n = shape.vertexCount;
  for (int k = 0; k < n; ++k) {
    const kestrum::Vertex& v = shape.vertices[reverse ? n - 1 - k : k];
    const double rx = c * v.x - s * v.y;
    const double ry = s * v.x + c * v.y;
    ring.emplace_back(shape.scale * rx + shape.x, shape.scale * ry + shape.y);
  }
  ring.push_back(ring.front());
}

void place(kestrum::Polygon& p, const Placement& at) {
  p.angle = at.angle;
  p.x = at.x;
  p.y = at.y;
}

std::unique_ptr<Case> makeCase(int n) {
  auto c = std::make_unique<Case>();
  fillStar(c->first, n, 1000 + n);
  fillStar(c->second, n, 1000 + n);
  place(c->first, {0.3, 100.0, -50.0});
  std::mt19937_64 rng(4242 + n);
  std::uniform_real_distribution<double> angle(0.0, 2 * std::numbers::pi);
  std::uniform_real_distribution<double> shift(-6.0, 6.0);
  for (int i = 0; i < kPairs; ++i) {
    const double a = angle(rng);
    const double dx = shift(rng);
    c->placements.push_back({a, 100.0 + dx, -50.0 + shift(rng)});
  }
  worldRing(c->first, false, c->firstRing);
  c->reverseForBoost = bg::area(c->firstRing) < 0;
  worldRing(c->first, c->reverseForBoost, c->firstRing);

  BoostRing ring;
  for (const Placement& at : c->placements) {
    place(c->second, at);
    const bool collides = kestrum::TESTCOLLISION(c->first, c->second) != 0;
    c->boxOverlaps += kestrum::PLUMBLINEINTERSECTION(c->first, c->second);
    worldRing(c->second, c->reverseForBoost, ring);
    const bool intersects = bg::intersects(c->firstRing, ring);
    c->collisions += collides;
    c->intersecting += intersects;
    if (collides && !intersects) c->error = "a colliding pair does not intersect";
  }
  return c;
}

Case& caseFor(int n) {
  static std::map<int, std::unique_ptr<Case>> cases;
  std::unique_ptr<Case>& slot = cases[n];
  if (!slot) slot = makeCase(n);
  return *slot;
}

void report(benchmark::State& state, const Case& c, long found, long expected, double fastest) {
  if (found != expected) {
    state.SkipWithError("count changed between the check and the timed run");
    return;
  }
  state.counters["ns_per_pair"] = fastest / kPairs;
  state.counters["collisions"] = static_cast<double>(c.collisions);
  state.counters["box_overlaps"] = static_cast<double>(c.boxOverlaps);
  state.counters["intersecting"] = static_cast<double>(c.intersecting);
}

void BM_TestCollision(benchmark::State& state) {
  Case& c = caseFor(static_cast<int>(state.range(0)));
  if (!c.error.empty()) {
    state.SkipWithError(c.error.c_str());
    return;
  }
  long found = 0;
  double fastest = INFINITY;
  for (auto _ : state) {
    const double start = threadCpuNanoseconds();
    found = 0;
    for (const Placement& at : c.placements) {
      place(c.second, at);
      found += kestrum::TESTCOLLISION(c.first, c.second);
    }
    benchmark::DoNotOptimize(found);
    fastest = std::min(fastest, threadCpuNanoseconds() - start);
  }
  report(state, c, found, c.collisions, fastest);
}

void BM_BoostIntersects(benchmark::State& state) {
  Case& c = caseFor(static_cast<int>(state.range(0)));
  if (!c.error.empty()) {
    state.SkipWithError(c.error.c_str());
    return;
  }
  BoostRing ring;
  long found = 0;
  double fastest = INFINITY;
  for (auto _ : state) {
    const double start = threadCpuNanoseconds();
    found = 0;
    for (const Placement& at : c.placements) {
      place(c.second, at);
      worldRing(c.second, c.reverseForBoost, ring);
      found += bg::intersects(c.firstRing, ring);
    }
    benchmark::DoNotOptimize(found);
    fastest = std::min(fastest, threadCpuNanoseconds() - start);
  }
  report(state, c, found, c.intersecting, fastest);
}

BENCHMARK(BM_TestCollision)->Arg(8)->Arg(16)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(kPasses);
BENCHMARK(BM_BoostIntersects)->Arg(8)->Arg(16)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(kPasses);

}  // namespace

BENCHMARK_MAIN();
