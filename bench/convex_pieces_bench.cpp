// Convex pieces next to CGAL's convex partitions (Debian's libcgal-dev,
// headers only, so all of CGAL stays in this one file): Hertel-Mehlhorn's
// approx_convex_partition_2, greene_approx_convex_partition_2, and for
// small polygons optimal_convex_partition_2. On the same simple polygons:
// - the time of each, from 100 vertices up;
// - the number of pieces, over sets of random polygons (Counts/...):
//   our count against each approximation's on every polygon (the largest
//   excess, which should be 0 or less) and against the optimum on average;
// - the scale of a traced outline with holes, up to 300,000 vertices.
// CONVEXPIECES runs without a vertex bound here (CGAL has none), except
// where a name says max8.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Partition_traits_2.h>
#include <CGAL/partition_2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <list>
#include <random>
#include <vector>

#include "kestrum/geometry.h"
#include "raster/image.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Traits = CGAL::Partition_traits_2<Kernel>;
using CgalPoint = Traits::Point_2;
using CgalPolygon = Traits::Polygon_2;

constexpr int32_t kUnbounded = std::numeric_limits<int32_t>::max();

// A star around the origin: one corner per sector, jittered less than half
// a sector, random radii; simple and counter-clockwise (orient2d > 0).
std::vector<kestrum::Point> star(std::mt19937& rng, int corners) {
  std::uniform_real_distribution<double> jitter(0, 0.45), radius(0.2, 1.0);
  std::vector<kestrum::Point> points;
  for (int i = 0; i < corners; ++i) {
    const double a = (i + jitter(rng)) * 2 * M_PI / corners, r = radius(rng);
    points.push_back({r * std::cos(a) * 1000, r * std::sin(a) * 1000});
  }
  return points;
}

kestrum::Outline outlineOf(const std::vector<kestrum::Point>& corners) {
  kestrum::Outline o;
  o.strokes.push_back(corners);
  o.strokes.back().push_back(corners.front());
  return o;
}

CgalPolygon cgalOf(const std::vector<kestrum::Point>& corners) {
  CgalPolygon p;
  for (const kestrum::Point& c : corners) p.push_back(CgalPoint(c.x, c.y));
  return p;
}

size_t ourCount(const kestrum::Outline& o, int32_t bound = kUnbounded) {
  kestrum::Outline pieces;
  kestrum::PiecesReport report;
  kestrum::CONVEXPIECES(pieces, o, bound, report);
  return pieces.strokes.size();
}

enum class Cgal { approx, greene, optimal };

size_t cgalCount(const CgalPolygon& p, Cgal which) {
  std::list<CgalPolygon> parts;
  if (which == Cgal::approx) CGAL::approx_convex_partition_2(p.vertices_begin(), p.vertices_end(), std::back_inserter(parts));
  else if (which == Cgal::greene)
    CGAL::greene_approx_convex_partition_2(p.vertices_begin(), p.vertices_end(), std::back_inserter(parts));
  else CGAL::optimal_convex_partition_2(p.vertices_begin(), p.vertices_end(), std::back_inserter(parts));
  return parts.size();
}

// ---- Time on random stars ----------------------------------------------------

void BM_Ours(benchmark::State& state) {
  std::mt19937 rng(1);
  const kestrum::Outline o = outlineOf(star(rng, static_cast<int>(state.range(0))));
  size_t pieces = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pieces = ourCount(o));
  state.counters["pieces"] = static_cast<double>(pieces);
}

void BM_OursMax8(benchmark::State& state) {
  std::mt19937 rng(1);
  const kestrum::Outline o = outlineOf(star(rng, static_cast<int>(state.range(0))));
  size_t pieces = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pieces = ourCount(o, 8));
  state.counters["pieces"] = static_cast<double>(pieces);
}

template <Cgal which>
void BM_Cgal(benchmark::State& state) {
  std::mt19937 rng(1);
  const CgalPolygon p = cgalOf(star(rng, static_cast<int>(state.range(0))));
  size_t pieces = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pieces = cgalCount(p, which));
  state.counters["pieces"] = static_cast<double>(pieces);
}

BENCHMARK(BM_Ours)->Arg(16)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursMax8)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Cgal, Cgal::approx)->Name("BM_CgalApprox")->Arg(16)->Arg(100)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Cgal, Cgal::greene)->Name("BM_CgalGreene")->Arg(16)->Arg(100)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Cgal, Cgal::optimal)->Name("BM_CgalOptimal")->Arg(16)->Unit(benchmark::kMicrosecond);

// ---- Piece counts over sets of polygons -------------------------------------------

// Over 50 random stars of n corners: our count's largest excess over each
// approximation (0 or less: never more pieces), and for n up to 24 the mean
// of our count divided by the optimum.
void BM_Counts(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool withOptimum = n <= 24;
  double worstOverApprox = -1e9, worstOverGreene = -1e9, ratioSum = 0, worstRatio = 0;
  int polygons = 0;
  for (auto _ : state) {
    std::mt19937 rng(static_cast<unsigned>(n));
    worstOverApprox = worstOverGreene = -1e9;
    ratioSum = worstRatio = 0;
    polygons = 0;
    for (int k = 0; k < 50; ++k) {
      const std::vector<kestrum::Point> corners = star(rng, n);
      const kestrum::Outline o = outlineOf(corners);
      const CgalPolygon p = cgalOf(corners);
      const double ours = static_cast<double>(ourCount(o));
      worstOverApprox = std::max(worstOverApprox, ours - static_cast<double>(cgalCount(p, Cgal::approx)));
      worstOverGreene = std::max(worstOverGreene, ours - static_cast<double>(cgalCount(p, Cgal::greene)));
      if (withOptimum) {
        const double ratio = ours / static_cast<double>(cgalCount(p, Cgal::optimal));
        ratioSum += ratio;
        worstRatio = std::max(worstRatio, ratio);
      }
      ++polygons;
    }
  }
  state.counters["worstExcessOverApprox"] = worstOverApprox;
  state.counters["worstExcessOverGreene"] = worstOverGreene;
  if (withOptimum) {
    state.counters["meanRatioToOptimum"] = ratioSum / polygons;
    state.counters["worstRatioToOptimum"] = worstRatio;
  }
}
BENCHMARK(BM_Counts)->Arg(8)->Arg(12)->Arg(16)->Arg(24)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Scale: a traced outline with holes --------------------------------------------

// A disc of side x side pixels, speckled with clear pixels (one in six):
// many small holes, some touching each other or the edge at corners.
kestrum::Outline speckledDisc(int side) {
  raster::Image image;
  image.width = image.height = side;
  image.pixels.assign(static_cast<size_t>(side) * side, 0);
  std::mt19937 rng(5);
  const double r = side / 2.0 - 1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
      if (dx * dx + dy * dy < r * r && rng() % 6 != 0) image.pixels[static_cast<size_t>(y) * side + x] = 0xFF000000;
    }
  kestrum::Outline o;
  kestrum::TRACEIMAGE(o, image, {});
  return o;
}

void BM_TracedWithHoles(benchmark::State& state) {
  const kestrum::Outline o = speckledDisc(static_cast<int>(state.range(0)));
  size_t vertices = 0;
  for (const kestrum::Stroke& s : o.strokes) vertices += s.size() - 1;
  size_t pieces = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pieces = ourCount(o, 8));
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["strokes"] = static_cast<double>(o.strokes.size());
  state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_TracedWithHoles)->Arg(100)->Arg(180)->Arg(330)->Arg(580)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
