// Shapes as drawn next to the peers a game would use, one run for each table:
//  1. SHAPESOVERLAP per pair: convex 8-gons against Box2D's b2TestOverlap
//     (GJK), and star polygons of 16, 100 and 1,000 vertices against
//     Boost.Geometry's intersects().
//  2. RAYCAST per ray on convex 8-gons against b2PolygonShape::RayCast.
//  3. OVERLAPPINGPAIRS per frame on worlds of moving stars against Box2D's
//     persistent b2DynamicTree (one proxy per convex piece, MoveProxy every
//     frame, each moved piece queried) plus b2TestOverlap on the pieces.
//
// Shapes are closed strokes (drawn back to their first vertex), so the two
// sides ask the same question up to Box2D's skin (b2_polygonRadius, 0.01,
// around every polygon): how many answers agree is printed, not required.
// Kestrum places each shape from its own frame in every call; Box2D gets
// its polygons in their own frame plus a transform, as it keeps them;
// Boost gets world rings built beforehand (placing is not in its time).
//
// Pairs: 8-gons of radius 1 to 2 (scale baked into Box2D's vertices), the
// second of each pair at any angle and up to 3.5 away on each axis, so
// that about half of them overlap. Stars: radii in [0.5, 1] times 10, the
// second up to 12 away. Rays: from 3 to 6 away from an 8-gon towards a
// point up to 2 from its centre; one ray per shape, and 16 per shape. Worlds: the stars of colliding_pairs_bench
// (8 to 32 vertices, scale 8 to 12) over the dense squares (1,000 and
// 10,000 shapes) and the sparse one (100,000 shapes), each shape moving by
// its own velocity every frame. Fixed seeds.
//
// Run from a Release build: build/<dir>/bin/overlap_bench
// (--benchmark_repetitions=3 for medians; --kernels=N for Kestrum's kernels
// of at most level N). Tables of times and ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include <box2d/b2_collision.h>
#include <box2d/b2_dynamic_tree.h>
#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/ring.hpp>

#include <unistd.h>

#include "kernel_level_flag.h"
#include "kestrum/kestrum.h"
#include "median_reporter.h"

namespace {

namespace bg = boost::geometry;
using BoostPoint = bg::model::d2::point_xy<double>;
using BoostRing = bg::model::ring<BoostPoint, true, true>;
using kestrum::Polygon;
using kestrum::Vertex;

constexpr double kPi = std::numbers::pi;

// A closed star (or, with equal radii, a regular polygon) of n vertices.
void fillStar(Polygon& s, int n, std::mt19937_64& rng, double lo, double hi) {
  std::uniform_real_distribution<double> r(lo, hi);
  std::vector<Vertex> ring;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * kPi * k / n, d = r(rng);
    ring.emplace_back(d * std::cos(a), d * std::sin(a), 0xFFFFFFFF, 0);
  }
  ring.push_back(ring[0]);
  kestrum::ADDVERTICES(s, ring.data(), static_cast<int32_t>(ring.size()), 1);
}

// Box2D's polygon of a convex shape (its vertices times its scale, in its
// own frame) and its transform.
void toBox2d(const Polygon& s, b2PolygonShape& shape, b2Transform& at) {
  b2Vec2 points[b2_maxPolygonVertices];
  const int n = std::min(s.vertexCount - 1, b2_maxPolygonVertices);  // the repeated first vertex left out
  for (int k = 0; k < n; ++k) {
    points[k].Set(static_cast<float>(s.vertices[k].x * s.scale), static_cast<float>(s.vertices[k].y * s.scale));
  }
  shape.Set(points, n);
  at.Set(b2Vec2(static_cast<float>(s.x), static_cast<float>(s.y)), static_cast<float>(s.angle));
}

// ---- 1. Pairs ---------------------------------------------------------------------

struct PairCase {
  std::vector<Polygon> first, second;
  std::vector<b2PolygonShape> b2First, b2Second;
  std::vector<b2Transform> atFirst, atSecond;
  std::vector<BoostRing> ringFirst, ringSecond;
  long overlapping = 0, agreeing = 0;
};

BoostRing worldRing(const Polygon& s) {
  std::unique_ptr<Vertex[]> w(kestrum::APPLYTRANSFORMATION(s));
  BoostRing ring;
  for (int k = 0; k < s.vertexCount; ++k) ring.push_back(BoostPoint(w[k].x, w[k].y));
  if (bg::area(ring) < 0) std::reverse(ring.begin(), ring.end());
  return ring;
}

// vertices 8: convex 8-gons with Box2D; else stars with Boost.
std::unique_ptr<PairCase> makePairs(int vertices) {
  auto c = std::make_unique<PairCase>();
  const bool convex = vertices == 8;
  const int count = vertices >= 1000 ? 256 : 2048;
  std::mt19937_64 rng(77 + vertices);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < count; ++i) {
    Polygon a, b;
    if (convex) {
      fillStar(a, 8, rng, 1, 1), fillStar(b, 8, rng, 1, 1);
      a.scale = 1 + u(rng), b.scale = 1 + u(rng);
      b.x = (u(rng) - 0.5) * 7, b.y = (u(rng) - 0.5) * 7;
    } else {
      fillStar(a, vertices, rng, 0.5, 1), fillStar(b, vertices, rng, 0.5, 1);
      a.scale = b.scale = 10;
      b.x = (u(rng) - 0.5) * 24, b.y = (u(rng) - 0.5) * 24;
    }
    a.angle = u(rng) * 2 * kPi, b.angle = u(rng) * 2 * kPi;
    const int ours = kestrum::SHAPESOVERLAP(a, b);
    c->overlapping += ours;
    if (convex) {
      b2PolygonShape pa, pb;
      b2Transform ta, tb;
      toBox2d(a, pa, ta), toBox2d(b, pb, tb);
      c->agreeing += b2TestOverlap(&pa, 0, &pb, 0, ta, tb) == (ours != 0);
      c->b2First.push_back(pa), c->b2Second.push_back(pb), c->atFirst.push_back(ta), c->atSecond.push_back(tb);
    } else {
      c->ringFirst.push_back(worldRing(a)), c->ringSecond.push_back(worldRing(b));
      c->agreeing += bg::intersects(c->ringFirst.back(), c->ringSecond.back()) == (ours != 0);
    }
    c->first.push_back(std::move(a)), c->second.push_back(std::move(b));
  }
  return c;
}

PairCase& pairsOf(int vertices) {
  static std::map<int, std::unique_ptr<PairCase>> cases;
  auto& slot = cases[vertices];
  if (!slot) slot = makePairs(vertices);
  return *slot;
}

void BM_ShapesOverlap(benchmark::State& state, int vertices) {
  PairCase& c = pairsOf(vertices);
  const size_t n = c.first.size();
  for (auto _ : state) {
    int found = 0;
    for (size_t i = 0; i < n; ++i) found += kestrum::SHAPESOVERLAP(c.first[i], c.second[i]);
    benchmark::DoNotOptimize(found);
  }
  state.counters["overlapping"] = static_cast<double>(c.overlapping) / static_cast<double>(n);
  state.counters["agreeing"] = static_cast<double>(c.agreeing) / static_cast<double>(n);
}

void BM_Box2dTestOverlap(benchmark::State& state) {
  PairCase& c = pairsOf(8);
  const size_t n = c.first.size();
  for (auto _ : state) {
    int found = 0;
    for (size_t i = 0; i < n; ++i) found += b2TestOverlap(&c.b2First[i], 0, &c.b2Second[i], 0, c.atFirst[i], c.atSecond[i]);
    benchmark::DoNotOptimize(found);
  }
}

void BM_BoostIntersects(benchmark::State& state, int vertices) {
  PairCase& c = pairsOf(vertices);
  const size_t n = c.ringFirst.size();
  for (auto _ : state) {
    int found = 0;
    for (size_t i = 0; i < n; ++i) found += bg::intersects(c.ringFirst[i], c.ringSecond[i]);
    benchmark::DoNotOptimize(found);
  }
}

// ---- 2. Rays ------------------------------------------------------------------------

struct RayCase {
  std::vector<Polygon> shapes;
  std::vector<b2PolygonShape> b2Shapes;
  std::vector<b2Transform> at;
  std::vector<Vertex> from, to;
  long hits = 0, agreeing = 0;
};

// 4,096 rays, perShape of them in a row at each shape: 1 (every ray meets
// a new shape, whose sine and cosine Kestrum computes afresh), or 16 (as
// bullets at one target in a frame: Kestrum remembers the last two angles).
RayCase& rays(int perShape) {
  static std::map<int, std::unique_ptr<RayCase>> cases;
  std::unique_ptr<RayCase>& c = cases[perShape];
  if (c) return *c;
  c = std::make_unique<RayCase>();
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  Polygon s;
  for (int i = 0; i < 4096; ++i) {
    if (i % perShape == 0) {
      s = Polygon();
      fillStar(s, 8, rng, 1, 1);
      s.scale = 1 + u(rng), s.angle = u(rng) * 2 * kPi, s.x = u(rng) * 100, s.y = u(rng) * 100;
    }
    const double a = u(rng) * 2 * kPi, d = 3 + 3 * u(rng);
    const Vertex from(s.x + d * std::cos(a), s.y + d * std::sin(a), 0, 0);
    const Vertex to(s.x + (u(rng) - 0.5) * 4, s.y + (u(rng) - 0.5) * 4, 0, 0);
    b2PolygonShape p;
    b2Transform t;
    toBox2d(s, p, t);
    kestrum::RayHit hit;
    const bool ours = kestrum::RAYCAST(s, from, to, hit) != 0;
    b2RayCastInput in;
    in.p1.Set(static_cast<float>(from.x), static_cast<float>(from.y));
    in.p2.Set(static_cast<float>(to.x), static_cast<float>(to.y));
    in.maxFraction = 1;
    b2RayCastOutput out;
    c->hits += ours;
    c->agreeing += p.RayCast(&out, in, t, 0) == ours;
    Polygon copy;
    kestrum::ADDVERTICES(copy, s.vertices, s.vertexCount, 1);
    copy.x = s.x, copy.y = s.y, copy.angle = s.angle, copy.scale = s.scale;
    c->shapes.push_back(std::move(copy)), c->b2Shapes.push_back(p), c->at.push_back(t);
    c->from.push_back(from), c->to.push_back(to);
  }
  return *c;
}

void BM_RayCast(benchmark::State& state, int perShape) {
  RayCase& c = rays(perShape);
  const size_t n = c.shapes.size();
  for (auto _ : state) {
    double sum = 0;
    kestrum::RayHit hit;
    for (size_t i = 0; i < n; ++i) {
      if (kestrum::RAYCAST(c.shapes[i], c.from[i], c.to[i], hit)) sum += hit.fraction;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["hits"] = static_cast<double>(c.hits) / static_cast<double>(n);
  state.counters["agreeing"] = static_cast<double>(c.agreeing) / static_cast<double>(n);
}

void BM_Box2dRayCast(benchmark::State& state, int perShape) {
  RayCase& c = rays(perShape);
  const size_t n = c.shapes.size();
  for (auto _ : state) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
      b2RayCastInput in;
      in.p1.Set(static_cast<float>(c.from[i].x), static_cast<float>(c.from[i].y));
      in.p2.Set(static_cast<float>(c.to[i].x), static_cast<float>(c.to[i].y));
      in.maxFraction = 1;
      b2RayCastOutput out;
      if (c.b2Shapes[i].RayCast(&out, in, c.at[i], 0)) sum += out.fraction;
    }
    benchmark::DoNotOptimize(sum);
  }
}

// ---- 3. Worlds ----------------------------------------------------------------------

struct Piece {
  b2PolygonShape shape;  // a triangle of the star's fan, in the star's frame, scaled
  int32_t owner;
  int32_t proxy;
};

struct World {
  std::vector<Polygon> shapes;
  std::vector<double> vx, vy;
  // Box2D's side: the same stars cut into the triangles of a fan from their
  // centre (each star is star-shaped about it, so the fan covers exactly
  // its inside), one proxy each in a tree kept from frame to frame.
  std::vector<Piece> pieces;
  std::vector<std::vector<int32_t>> piecesOf;
  b2DynamicTree tree;
  std::vector<int32_t> lastMet;  // per shape: the last shape found overlapping it this frame
  long ourPairs = 0, box2dPairs = 0;
};

constexpr double kDenseSide = 350.0, kSparseSide = 4950.0;

std::unique_ptr<World> makeWorld(int count, double side) {
  auto w = std::make_unique<World>();
  std::mt19937_64 rng(1234 + count);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> vertices(8, 32);
  for (int i = 0; i < count; ++i) {
    Polygon s;
    fillStar(s, vertices(rng), rng, 0.5, 1);
    s.x = u(rng) * side, s.y = u(rng) * side, s.angle = u(rng) * 2 * kPi, s.scale = 8 + 4 * u(rng);
    const double heading = u(rng) * 2 * kPi;
    w->vx.push_back(0.5 * std::cos(heading)), w->vy.push_back(0.5 * std::sin(heading));
    w->piecesOf.emplace_back();
    b2Transform at;
    at.Set(b2Vec2(static_cast<float>(s.x), static_cast<float>(s.y)), static_cast<float>(s.angle));
    for (int k = 0; k + 1 < s.vertexCount; ++k) {
      Piece p;
      const b2Vec2 tri[3] = {b2Vec2(0, 0),
                             b2Vec2(static_cast<float>(s.vertices[k].x * s.scale), static_cast<float>(s.vertices[k].y * s.scale)),
                             b2Vec2(static_cast<float>(s.vertices[k + 1].x * s.scale),
                                    static_cast<float>(s.vertices[k + 1].y * s.scale))};
      p.shape.Set(tri, 3);
      p.owner = i;
      b2AABB box;
      p.shape.ComputeAABB(&box, at, 0);
      p.proxy = w->tree.CreateProxy(box, reinterpret_cast<void*>(static_cast<intptr_t>(w->pieces.size())));
      w->piecesOf.back().push_back(static_cast<int32_t>(w->pieces.size()));
      w->pieces.push_back(p);
    }
    w->shapes.push_back(std::move(s));
  }
  w->lastMet.assign(static_cast<size_t>(count), -1);
  return w;
}

World& worldOf(int count, double side) {
  static std::map<int, std::unique_ptr<World>> worlds;
  auto& slot = worlds[count];
  if (!slot) slot = makeWorld(count, side);
  return *slot;
}

void moveAll(World& w, double sign) {
  for (size_t i = 0; i < w.shapes.size(); ++i) w.shapes[i].x += sign * w.vx[i], w.shapes[i].y += sign * w.vy[i];
}

// Box2D's frame: each piece's box to the tree (MoveProxy re-inserts only
// the pieces that left their fattened boxes), then every piece queried;
// a candidate piece of a later shape not yet met this frame is tested with
// b2TestOverlap. Pairs come out in order of first, then second.
struct Query {
  World* w;
  int32_t self;
  const Piece* piece;
  b2Transform at;
  std::vector<b2Transform>* transforms;
  std::vector<kestrum::OverlapPair>* pairs;
  bool QueryCallback(int32_t proxy) {
    const int32_t index = static_cast<int32_t>(reinterpret_cast<intptr_t>(w->tree.GetUserData(proxy)));
    const Piece& other = w->pieces[static_cast<size_t>(index)];
    if (other.owner <= self || w->lastMet[static_cast<size_t>(other.owner)] == self) return true;
    if (b2TestOverlap(&piece->shape, 0, &other.shape, 0, at, (*transforms)[static_cast<size_t>(other.owner)])) {
      w->lastMet[static_cast<size_t>(other.owner)] = self;
      pairs->push_back({self, other.owner});
    }
    return true;
  }
};

void box2dFrame(World& w, std::vector<b2Transform>& transforms, std::vector<kestrum::OverlapPair>& pairs) {
  const size_t n = w.shapes.size();
  transforms.resize(n);
  for (size_t i = 0; i < n; ++i) {
    transforms[i].Set(b2Vec2(static_cast<float>(w.shapes[i].x), static_cast<float>(w.shapes[i].y)),
                      static_cast<float>(w.shapes[i].angle));
    const b2Vec2 step(static_cast<float>(w.vx[i]), static_cast<float>(w.vy[i]));
    for (int32_t p : w.piecesOf[i]) {
      b2AABB box;
      w.pieces[static_cast<size_t>(p)].shape.ComputeAABB(&box, transforms[i], 0);
      w.tree.MoveProxy(w.pieces[static_cast<size_t>(p)].proxy, box, step);
    }
  }
  std::fill(w.lastMet.begin(), w.lastMet.end(), -1);
  pairs.clear();
  for (size_t i = 0; i < n; ++i) {
    const size_t from = pairs.size();
    for (int32_t p : w.piecesOf[i]) {
      Query q{&w, static_cast<int32_t>(i), &w.pieces[static_cast<size_t>(p)], transforms[i], &transforms, &pairs};
      b2AABB box;
      q.piece->shape.ComputeAABB(&box, transforms[i], 0);
      w.tree.Query(&q, box);
    }
    std::sort(pairs.begin() + static_cast<long>(from), pairs.end(),
              [](const auto& l, const auto& r) { return l.second < r.second; });
  }
}

void BM_OverlappingPairs(benchmark::State& state, int count, double side, bool box2d) {
  World& w = worldOf(count, side);
  std::vector<kestrum::OverlapPair> pairs;
  std::vector<b2Transform> transforms;
  double sign = 1;
  for (auto _ : state) {
    moveAll(w, sign);
    if (box2d) {
      box2dFrame(w, transforms, pairs);
    } else {
      kestrum::FINDOVERLAPPINGPAIRS(w.shapes.data(), count, pairs);
    }
    benchmark::DoNotOptimize(pairs.data());
    sign = -sign;  // to and fro, so the world stays as it was made
  }
  (box2d ? w.box2dPairs : w.ourPairs) = static_cast<long>(pairs.size());
  state.counters["pairs"] = static_cast<double>(pairs.size());
}

struct WorldSize {
  const char* name;
  int count;
  double side;
};
const WorldSize kWorlds[] = {{"1000", 1000, kDenseSide}, {"10000", 10'000, kDenseSide}, {"100000_sparse", 100'000, kSparseSide}};

}  // namespace

int main(int argc, char** argv) {
  selectKernelsFromArguments(argc, argv);
  const int kPairSizes[] = {8, 16, 100, 1000};
  for (int v : kPairSizes) {
    benchmark::RegisterBenchmark(("Pair/" + std::to_string(v) + "/kestrum_SHAPESOVERLAP").c_str(),
                                 [v](benchmark::State& s) { BM_ShapesOverlap(s, v); });
    if (v == 8) {
      benchmark::RegisterBenchmark("Pair/8/box2d_b2TestOverlap", BM_Box2dTestOverlap);
    } else {
      benchmark::RegisterBenchmark(("Pair/" + std::to_string(v) + "/boost_intersects").c_str(),
                                   [v](benchmark::State& s) { BM_BoostIntersects(s, v); });
    }
  }
  for (int perShape : {1, 16}) {
    const std::string base = "Ray/" + std::to_string(perShape) + "_per_shape/";
    benchmark::RegisterBenchmark((base + "kestrum_RAYCAST").c_str(), [perShape](benchmark::State& s) { BM_RayCast(s, perShape); });
    benchmark::RegisterBenchmark((base + "box2d_RayCast").c_str(), [perShape](benchmark::State& s) { BM_Box2dRayCast(s, perShape); });
  }
  for (const WorldSize& size : kWorlds) {
    for (bool box2d : {false, true}) {
      const int count = size.count;
      const double side = size.side;
      benchmark::RegisterBenchmark(
          (std::string("World/") + size.name + (box2d ? "/box2d_tree_b2TestOverlap" : "/kestrum_OVERLAPPINGPAIRS")).c_str(),
          [count, side, box2d](benchmark::State& s) { BM_OverlappingPairs(s, count, side, box2d); })
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                : benchmark::ConsoleReporter::OO_Tabular,
                          TimeKind::cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-24s %14s %14s %10s %10s\n", "per pair", "SHAPESOVERLAP", "peer", "ours/peer", "agreeing");
  for (int v : kPairSizes) {
    const PairCase& c = pairsOf(v);
    const double n = static_cast<double>(c.first.size());
    const std::string base = "Pair/" + std::to_string(v) + "/";
    const double ours = reporter.timeOf(base + "kestrum_SHAPESOVERLAP") / n;
    const double peer = reporter.timeOf(base + (v == 8 ? "box2d_b2TestOverlap" : "boost_intersects")) / n;
    if (ours <= 0 || peer <= 0) continue;
    std::printf("%-24s %11.1f ns %11.1f ns %10.2f %9.1f%%\n",
                (std::to_string(v) + (v == 8 ? " convex, Box2D" : " star, Boost")).c_str(), ours, peer, ours / peer,
                100.0 * static_cast<double>(c.agreeing) / n);
  }
  for (int perShape : {1, 16}) {
    const RayCase& c = rays(perShape);
    const double n = static_cast<double>(c.shapes.size());
    const std::string base = "Ray/" + std::to_string(perShape) + "_per_shape/";
    const double ours = reporter.timeOf(base + "kestrum_RAYCAST") / n, peer = reporter.timeOf(base + "box2d_RayCast") / n;
    if (ours > 0 && peer > 0) {
      std::printf("%-24s %11.1f ns %11.1f ns %10.2f %9.1f%%\n",
                  (std::string("ray, 8 convex, ") + std::to_string(perShape) + "/shape").c_str(), ours, peer,
                  ours / peer, 100.0 * static_cast<double>(c.agreeing) / n);
    }
  }
  std::printf("\n%-16s %16s %22s %10s %12s %12s\n", "per frame", "OVERLAPPINGPAIRS", "Box2D tree + overlap",
              "ours/Box2D", "our pairs", "Box2D pairs");
  for (const WorldSize& size : kWorlds) {
    const std::string base = std::string("World/") + size.name + "/";
    const double ours = reporter.timeOf(base + "kestrum_OVERLAPPINGPAIRS");
    const double peer = reporter.timeOf(base + "box2d_tree_b2TestOverlap");
    if (ours <= 0 || peer <= 0) continue;
    const World& w = worldOf(size.count, size.side);
    std::printf("%-16s %13.2f ms %19.2f ms %10.2f %12ld %12ld\n", size.name, ours, peer, ours / peer, w.ourPairs,
                w.box2dPairs);
  }
  benchmark::Shutdown();
  return 0;
}
