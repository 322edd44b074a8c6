// Simplifying outlines beside GEOS (libgeos, its C API) at the same
// tolerance: GEOSSimplify (Douglas-Peucker, each line on its own) and
// GEOSTopologyPreserveSimplify. The inputs: the traced sprite sheet (its
// strokes as one MultiLineString, the closest thing GEOS has to an outline
// of many strokes), a random x-monotone stroke of a million points, a
// star-shaped ring of a million points with spikes, and a thousand nested
// rings of a thousand points packed so close that Douglas-Peucker on each
// alone makes them cross. Each result's vertices and the pairs of its segments that
// meet anywhere but at a shared end are counted (none in any input).
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "geometry/segment_relations.h"
#include "kestrum/geometry.h"
#include "trace_inputs.h"

namespace {

using kestrum::Outline;
using kestrum::Point;
using kestrum::Stroke;

// ---- Inputs -----------------------------------------------------------------------

const Outline& tracedSheet() {
  static const Outline traced = [] {
    Outline o;
    kestrum::TRACEIMAGE(o, trace_inputs::spriteSheet(), {});
    return o;
  }();
  return traced;
}

const Outline& monotoneStroke() {
  static const Outline stroke = [] {
    std::mt19937 random(2);
    std::normal_distribution<double> step(0, 1);
    Stroke s;
    double x = 0, y = 0;
    for (int i = 0; i < 1000000; ++i) {
      x += 1 + std::fabs(step(random));
      y += step(random);
      s.push_back({x, y});
    }
    return Outline{{s}};
  }();
  return stroke;
}

// A simple closed ring: a million angles in order, each at a random radius
// between 1,000 and 1,100 with sharp spikes now and then.
const Outline& spikyRing() {
  static const Outline ring = [] {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> u(0, 1);
    const int n = 1000000;
    Stroke s;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n;
      const double r = 1000 + 20 * u(random) + (random() % 500 == 0 ? 400 * u(random) - 200 : 0);
      s.push_back({r * std::cos(a), r * std::sin(a)});
    }
    s.push_back(s.front());
    return Outline{{s}};
  }();
  return ring;
}

// A thousand rings of a thousand points around one centre, each in an
// annulus 2 wide touching its neighbours': a chord of one ring cuts into
// the next one in, where Douglas-Peucker on each ring alone crosses it.
const Outline& nestedRings() {
  static const Outline rings = [] {
    std::mt19937 random(4);
    std::uniform_real_distribution<double> u(0, 1);
    Outline o;
    for (int k = 0; k < 1000; ++k) {
      Stroke s;
      const double inner = 500 + 2.0 * k;
      for (int i = 0; i < 1000; ++i) {
        const double a = 2 * M_PI * (i + 0.9 * u(random)) / 1000, r = inner + 2 * u(random);
        s.push_back({r * std::cos(a), r * std::sin(a)});
      }
      s.push_back(s.front());
      o.strokes.push_back(std::move(s));
    }
    return o;
  }();
  return rings;
}

// ---- Counting -----------------------------------------------------------------------

size_t vertexCount(const Outline& o) {
  size_t n = 0;
  for (const Stroke& s : o.strokes) n += s.size();
  return n;
}

// Pairs of segments that meet anywhere but at one common end (exact), found
// through a uniform grid of cells about as large as an average segment.
size_t clashingPairs(const Outline& o) {
  struct Seg {
    Point a, b;
  };
  std::vector<Seg> segs;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY, length = 0;
  for (const Stroke& s : o.strokes) {
    for (size_t i = 1; i < s.size(); ++i) {
      if (s[i] == s[i - 1]) continue;
      segs.push_back({s[i - 1], s[i]});
      length += std::hypot(s[i].x - s[i - 1].x, s[i].y - s[i - 1].y);
      minX = std::min({minX, s[i].x, s[i - 1].x});
      maxX = std::max({maxX, s[i].x, s[i - 1].x});
      minY = std::min({minY, s[i].y, s[i - 1].y});
      maxY = std::max({maxY, s[i].y, s[i - 1].y});
    }
  }
  if (segs.size() < 2) return 0;
  const double cell = std::max({length / double(segs.size()), (maxX - minX) / 4096, (maxY - minY) / 4096, 1e-9});
  std::unordered_map<uint64_t, std::vector<uint32_t>> grid;
  const auto key = [&](int64_t cx, int64_t cy) { return uint64_t(cx) << 32 | uint64_t(uint32_t(cy)); };
  size_t pairs = 0;
  std::vector<uint32_t> seen(segs.size(), UINT32_MAX);
  for (uint32_t i = 0; i < segs.size(); ++i) {
    const Seg& s = segs[i];
    const int64_t x0 = int64_t((std::min(s.a.x, s.b.x) - minX) / cell), x1 = int64_t((std::max(s.a.x, s.b.x) - minX) / cell);
    const int64_t y0 = int64_t((std::min(s.a.y, s.b.y) - minY) / cell), y1 = int64_t((std::max(s.a.y, s.b.y) - minY) / cell);
    for (int64_t cx = x0; cx <= x1; ++cx) {
      for (int64_t cy = y0; cy <= y1; ++cy) {
        auto& list = grid[key(cx, cy)];
        for (uint32_t j : list) {
          if (seen[j] == i) continue;
          seen[j] = i;
          if (kestrum::geometry::segmentsClash(s.a, s.b, segs[j].a, segs[j].b)) ++pairs;
        }
        list.push_back(i);
      }
    }
  }
  return pairs;
}

// ---- GEOS ---------------------------------------------------------------------------

struct Geos {
  GEOSContextHandle_t h = GEOS_init_r();
  ~Geos() { GEOS_finish_r(h); }
};

GEOSGeometry* toGeos(GEOSContextHandle_t h, const Outline& o) {
  std::vector<GEOSGeometry*> lines;
  for (const Stroke& s : o.strokes) {
    std::vector<double> xy;
    for (const Point& p : s) {
      xy.push_back(p.x);
      xy.push_back(p.y);
    }
    GEOSCoordSequence* seq = GEOSCoordSeq_copyFromBuffer_r(h, xy.data(), s.size(), 0, 0);
    lines.push_back(GEOSGeom_createLineString_r(h, seq));
  }
  return GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(), unsigned(lines.size()));
}

Outline fromGeos(GEOSContextHandle_t h, const GEOSGeometry* g) {
  Outline o;
  const int n = GEOSGetNumGeometries_r(h, g);
  for (int i = 0; i < n; ++i) {
    const GEOSGeometry* line = GEOSGetGeometryN_r(h, g, i);
    const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(h, line);
    unsigned size = 0;
    GEOSCoordSeq_getSize_r(h, seq, &size);
    std::vector<double> xy(size_t(size) * 2);
    GEOSCoordSeq_copyToBuffer_r(h, seq, xy.data(), 0, 0);
    Stroke s;
    for (unsigned k = 0; k < size; ++k) s.push_back({xy[2 * k], xy[2 * k + 1]});
    o.strokes.push_back(s);
  }
  return o;
}

void report(benchmark::State& state, const Outline& result) {
  state.counters["vertices"] = double(vertexCount(result));
  state.counters["crossingPairs"] = double(clashingPairs(result));
}

void kestrumRun(benchmark::State& state, const Outline& input, double tolerance) {
  Outline o;
  for (auto _ : state) {
    state.PauseTiming();
    o = input;
    state.ResumeTiming();
    kestrum::SIMPLIFYOUTLINE(o, tolerance);
    benchmark::DoNotOptimize(o);
  }
  report(state, o);
}

using GeosSimplifier = GEOSGeometry* (*)(GEOSContextHandle_t, const GEOSGeometry*, double);

void geosRun(benchmark::State& state, const Outline& input, double tolerance, GeosSimplifier simplify) {
  Geos geos;
  GEOSGeometry* g = toGeos(geos.h, input);
  GEOSGeometry* result = nullptr;
  for (auto _ : state) {
    if (result != nullptr) {
      state.PauseTiming();
      GEOSGeom_destroy_r(geos.h, result);
      state.ResumeTiming();
    }
    result = simplify(geos.h, g, tolerance);
    benchmark::DoNotOptimize(result);
  }
  if (result != nullptr) {
    report(state, fromGeos(geos.h, result));
    GEOSGeom_destroy_r(geos.h, result);
  }
  GEOSGeom_destroy_r(geos.h, g);
}

// The inputs' own counts, once.
void BM_Input(benchmark::State& state, const Outline& (*input)()) {
  for (auto _ : state) benchmark::DoNotOptimize(input());
  report(state, input());
}

constexpr double kSheetTolerance = 1.0, kStrokeTolerance = 2.0, kRingTolerance = 5.0;

BENCHMARK_CAPTURE(BM_Input, sheet, tracedSheet)->Iterations(1);
BENCHMARK_CAPTURE(kestrumRun, sheet, tracedSheet(), kSheetTolerance)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(geosRun, sheet_dp, tracedSheet(), kSheetTolerance, GEOSSimplify_r)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(geosRun, sheet_topology, tracedSheet(), kSheetTolerance, GEOSTopologyPreserveSimplify_r)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_Input, stroke, monotoneStroke)->Iterations(1);
BENCHMARK_CAPTURE(kestrumRun, stroke, monotoneStroke(), kStrokeTolerance)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(geosRun, stroke_dp, monotoneStroke(), kStrokeTolerance, GEOSSimplify_r)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(geosRun, stroke_topology, monotoneStroke(), kStrokeTolerance, GEOSTopologyPreserveSimplify_r)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_Input, ring, spikyRing)->Iterations(1);
BENCHMARK_CAPTURE(kestrumRun, ring, spikyRing(), kRingTolerance)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(geosRun, ring_dp, spikyRing(), kRingTolerance, GEOSSimplify_r)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(geosRun, ring_topology, spikyRing(), kRingTolerance, GEOSTopologyPreserveSimplify_r)
    ->Unit(benchmark::kMillisecond);

constexpr double kNestedTolerance = 2.0;
BENCHMARK_CAPTURE(BM_Input, nested, nestedRings)->Iterations(1);
BENCHMARK_CAPTURE(kestrumRun, nested, nestedRings(), kNestedTolerance)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(geosRun, nested_dp, nestedRings(), kNestedTolerance, GEOSSimplify_r)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(geosRun, nested_topology, nestedRings(), kNestedTolerance, GEOSTopologyPreserveSimplify_r)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
