// Point-in-polygon per point: Kestrum's POINTINPOLYGON and INPOLY next to
// Boost.Geometry's within() with the Franklin crossing strategy and Clipper's
// PointInPolygon, on the same polygons and the same points.
//
// Polygons, each built with a fixed seed in its own frame inside the unit
// disc: a smooth blob r = 0.75 + 0.2 sin(5 theta) and a star with random
// radii in [0.5, 1], both of 1,000 vertices, and regular polygons of 4, 10
// and 32 vertices.
// Points: 1,000,000 with a fixed seed, uniform in the square [-1, 1]^2 of the
// same frame.
//
// Kestrum's procedures get the shape with a real placement (angle 0.3,
// scale 2.5, origin (100, -50)) and the points mapped to the world by that
// placement, so they do the rotation, scale and move themselves on every
// call. Boost gets the world polygon (the shape's world copy) and the world
// points as plain doubles. Clipper works on integers: the same world
// coordinates are multiplied by 1e6 and rounded to the nearest integer.
//
// Before timing, every method's answer for every point is compared with
// POINTINPOLYGON's. Boost and INPOLY must agree on every point farther than
// 1e-9 from the boundary (with random doubles no point comes that close).
// Clipper's rounding moves each coordinate by up to 5e-7, so it may differ
// for points within 2e-6 of the boundary; those are counted and reported
// (counter clipper_rounding), any other difference stops the benchmark with
// an error. Each timed run checks its inside count against the one found
// here.
//
// Each benchmark makes kPasses passes over all points and times each pass in
// thread CPU time; the counters come from the fastest pass, the one least
// disturbed by whatever else runs on the machine: ns_per_point,
// edges_per_ns (polygon edges per nanosecond, counting the whole ring for
// every method) and inside (points inside). The Time and CPU columns are the
// usual means over the passes. A summary with the ratio of each Kestrum
// procedure to the fastest peer is printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/ring.hpp>
#include <boost/geometry/strategies/cartesian/point_in_poly_franklin.hpp>
#include <clipper.hpp>
#include <time.h>
#include <unistd.h>

#include "kernel_level_flag.h"
#include "kestrum/kestrum.h"

namespace {

namespace bg = boost::geometry;
using BoostPoint = bg::model::d2::point_xy<double>;
using BoostRing = bg::model::ring<BoostPoint, true, true>;  // closed: the first point repeated at the end

constexpr int kPoints = 1'000'000;
constexpr int kPasses = 5;
constexpr double kClipperScale = 1e6;
constexpr double kBoundaryBand = 1e-9;     // world units
constexpr double kClipperBand = 2e-6;      // world units, a few times the rounding of 5e-7

void place(kestrum::Polygon& p) {
  p.angle = 0.3;
  p.scale = 2.5;
  p.x = 100.0;
  p.y = -50.0;
}

kestrum::Polygon shapeFromFrame(const std::vector<std::pair<double, double>>& points) {
  kestrum::Polygon p;
  p.vertexCount = static_cast<int32_t>(points.size());
  p.vertices = new kestrum::Vertex[points.size()];
  for (size_t i = 0; i < points.size(); ++i) {
    p.vertices[i] = kestrum::Vertex(points[i].first, points[i].second, 0xFFFFFFFF, 0);
  }
  place(p);
  return p;
}

kestrum::Polygon blob(int n) {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    const double r = 0.75 + 0.2 * std::sin(5 * a);
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return shapeFromFrame(pts);
}

kestrum::Polygon star(int n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> radius(0.5, 1.0);
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    const double r = radius(rng);
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return shapeFromFrame(pts);
}

kestrum::Polygon regular(int n) {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    pts.push_back({std::cos(a), std::sin(a)});
  }
  return shapeFromFrame(pts);
}

// The points, shared by all polygons: uniform in [-1, 1]^2 of the shape
// frame, mapped to the world by the same placement (through a world copy,
// so exactly as the library maps vertices).
struct Points {
  std::vector<kestrum::Vertex> world;
  std::vector<BoostPoint> boost;
  std::vector<ClipperLib::IntPoint> clipper;
};

ClipperLib::cInt toClipper(double v) { return static_cast<ClipperLib::cInt>(std::llround(v * kClipperScale)); }

const Points& points() {
  static const Points pts = [] {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    kestrum::Polygon frame;
    frame.vertexCount = kPoints;
    frame.vertices = new kestrum::Vertex[kPoints];
    for (int i = 0; i < kPoints; ++i) {
      const double x = u(rng);
      frame.vertices[i] = kestrum::Vertex(x, u(rng), 0, 0);
    }
    place(frame);
    std::unique_ptr<kestrum::Vertex[]> w(kestrum::APPLYTRANSFORMATION(frame));
    Points p;
    p.world.assign(w.get(), w.get() + kPoints);
    for (const kestrum::Vertex& v : p.world) {
      p.boost.emplace_back(v.x, v.y);
      p.clipper.emplace_back(toClipper(v.x), toClipper(v.y));
    }
    return p;
  }();
  return pts;
}

double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

struct Case {
  std::string name;
  kestrum::Polygon shape;
  BoostRing ring;
  ClipperLib::Path path;
  // Inside counts found in the check before timing, per method.
  long insidePointInPolygon = 0, insideInPoly = 0, insideBoost = 0, insideClipper = 0;
  long clipperRounding = 0;  // points where Clipper differs, all within kClipperBand of the boundary
  std::string error;         // a difference that rounding does not explain

  double boundaryDistance(const kestrum::Vertex& p) const {
    double d = INFINITY;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
      d = std::min(d, distanceToSegment(p.x, p.y, ring[i].x(), ring[i].y(), ring[i + 1].x(), ring[i + 1].y()));
    }
    return d;
  }
};

bool boostInside(const BoostPoint& p, const BoostRing& ring) {
  return bg::within(p, ring, bg::strategy::within::franklin<BoostPoint>());
}

std::unique_ptr<Case> makeCase(std::string name, kestrum::Polygon shape) {
  auto c = std::make_unique<Case>();
  c->name = std::move(name);
  c->shape = std::move(shape);
  std::unique_ptr<kestrum::Vertex[]> w(kestrum::APPLYTRANSFORMATION(c->shape));
  for (int i = 0; i < c->shape.vertexCount; ++i) {
    c->ring.emplace_back(w[i].x, w[i].y);
    c->path.emplace_back(toClipper(w[i].x), toClipper(w[i].y));
  }
  c->ring.push_back(c->ring.front());

  const Points& pts = points();
  for (int i = 0; i < kPoints; ++i) {
    const bool pip = kestrum::POINTINPOLYGON(c->shape, pts.world[i]) != 0;
    const bool inPoly = kestrum::INPOLY(c->shape, pts.world[i]) != 0;
    const bool boost = boostInside(pts.boost[i], c->ring);
    const bool clipper = ClipperLib::PointInPolygon(pts.clipper[i], c->path) == 1;
    c->insidePointInPolygon += pip;
    c->insideInPoly += inPoly;
    c->insideBoost += boost;
    c->insideClipper += clipper;
    if ((inPoly != pip || boost != pip) && c->boundaryDistance(pts.world[i]) > kBoundaryBand) {
      c->error = "INPOLY or Boost differ from POINTINPOLYGON away from the boundary at point " + std::to_string(i);
    }
    if (clipper != pip) {
      if (c->boundaryDistance(pts.world[i]) > kClipperBand) {
        c->error = "Clipper differs from POINTINPOLYGON away from the boundary at point " + std::to_string(i);
      } else {
        ++c->clipperRounding;
      }
    }
  }
  return c;
}

std::vector<std::unique_ptr<Case>>& cases() {
  static std::vector<std::unique_ptr<Case>> all;
  return all;
}

Case& caseNamed(const std::string& name) {
  for (auto& c : cases()) {
    if (c->name == name) return *c;
  }
  kestrum::Polygon shape = name == "blob1000"   ? blob(1000)
                           : name == "star1000" ? star(1000, 77)
                                                : regular(std::stoi(name.substr(3)));  // "gonN"
  cases().push_back(makeCase(name, std::move(shape)));
  return *cases().back();
}

enum class Method { kPointInPolygon, kInPoly, kBoostFranklin, kClipper };

const char* methodName(Method m) {
  switch (m) {
    case Method::kPointInPolygon: return "kestrum_POINTINPOLYGON";
    case Method::kInPoly: return "kestrum_INPOLY";
    case Method::kBoostFranklin: return "boost_within_franklin";
    case Method::kClipper: return "clipper_PointInPolygon";
  }
  return "?";
}

double threadCpuNanoseconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

void BM_PointInPolygon(benchmark::State& state, const std::string& caseName, Method method) {
  Case& c = caseNamed(caseName);
  if (!c.error.empty()) {
    state.SkipWithError(c.error.c_str());
    return;
  }
  const Points& pts = points();
  long expected = 0;
  long inside = 0;
  double fastest = INFINITY;
  for (auto _ : state) {
    const double start = threadCpuNanoseconds();
    inside = 0;
    switch (method) {
      case Method::kPointInPolygon:
        expected = c.insidePointInPolygon;
        for (const kestrum::Vertex& p : pts.world) inside += kestrum::POINTINPOLYGON(c.shape, p) != 0;
        break;
      case Method::kInPoly:
        expected = c.insideInPoly;
        for (const kestrum::Vertex& p : pts.world) inside += kestrum::INPOLY(c.shape, p);
        break;
      case Method::kBoostFranklin:
        expected = c.insideBoost;
        for (const BoostPoint& p : pts.boost) inside += boostInside(p, c.ring);
        break;
      case Method::kClipper:
        expected = c.insideClipper;
        for (const ClipperLib::IntPoint& p : pts.clipper) inside += ClipperLib::PointInPolygon(p, c.path) == 1;
        break;
    }
    benchmark::DoNotOptimize(inside);
    fastest = std::min(fastest, threadCpuNanoseconds() - start);
  }
  if (inside != expected) {
    state.SkipWithError("inside count changed between the check and the timed run");
    return;
  }
  const double edges = static_cast<double>(c.shape.vertexCount);
  state.counters["ns_per_point"] = fastest / kPoints;
  state.counters["edges_per_ns"] = kPoints * edges / fastest;
  state.counters["inside"] = static_cast<double>(inside);
  state.counters["clipper_rounding"] = static_cast<double>(c.clipperRounding);
}

// Prints the usual table (in colour on a terminal), and keeps ns per point
// for the closing summary, keyed by the name given at registration.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // One figure per benchmark: the run's own, or with repetitions the
      // median over them (the only row there is when only aggregates are
      // reported).
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type != Run::RT_Iteration && !median) continue;
      const auto it = r.counters.find("ns_per_point");
      if (it == r.counters.end()) continue;
      const std::string& name = r.run_name.function_name;
      if (median || !medianSeen.count(name)) nsPerPoint[name] = it->second.value;
      if (median) medianSeen.insert(name);
    }
  }
  std::map<std::string, double> nsPerPoint;

 private:
  std::set<std::string> medianSeen;
};

}  // namespace

int main(int argc, char** argv) {
  selectKernelsFromArguments(argc, argv);
  const char* kCases[] = {"blob1000", "star1000", "gon3", "gon4", "gon10", "gon16", "gon32", "gon64", "gon128", "gon300"};
  const Method kMethods[] = {Method::kPointInPolygon, Method::kInPoly, Method::kBoostFranklin, Method::kClipper};
  for (const char* name : kCases) {
    for (Method m : kMethods) {
      const std::string caseName = name;
      benchmark::RegisterBenchmark((std::string("PointInPolygon/") + name + "/" + methodName(m)).c_str(),
                                   [caseName, m](benchmark::State& s) { BM_PointInPolygon(s, caseName, m); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(kPasses);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Time per point of each Kestrum procedure over the fastest peer's.
  std::printf("\n%-10s %-24s %12s %22s\n", "polygon", "procedure", "ns/point", "vs fastest peer");
  for (const char* name : kCases) {
    auto time = [&](Method m) {
      const auto it = reporter.nsPerPoint.find(std::string("PointInPolygon/") + name + "/" + methodName(m));
      return it == reporter.nsPerPoint.end() ? -1.0 : it->second;
    };
    const double boost = time(Method::kBoostFranklin), clipper = time(Method::kClipper);
    double peer = -1;
    const char* peerName = "";
    if (boost > 0 && (clipper <= 0 || boost <= clipper)) peer = boost, peerName = "boost";
    if (clipper > 0 && (boost <= 0 || clipper < boost)) peer = clipper, peerName = "clipper";
    for (Method m : kMethods) {
      const double t = time(m);
      if (t <= 0) continue;
      if (peer > 0) {
        std::printf("%-10s %-24s %12.2f %14.3f (%s)\n", name, methodName(m), t, t / peer, peerName);
      } else {
        std::printf("%-10s %-24s %12.2f %22s\n", name, methodName(m), t, "-");
      }
    }
  }
  benchmark::Shutdown();
  return 0;
}
