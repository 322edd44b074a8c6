// Tracing and simplifying outlines: a 4,096 x 4,096 sprite sheet of a few
// hundred blobby sprites, a 16,384 x 16,384 mask of smooth noise, and the
// simplifier on the traced sheet and on a random stroke of a million points.
// Potrace (libpotrace) traces the same pixels beside Kestrum: the time from
// pixels to outlines (its bitmap packed from the picture, then
// potrace_trace), and how far its curves stray from the pixels' boundary,
// which Kestrum's outline follows exactly.
#include <benchmark/benchmark.h>
#include <potracelib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>

#include "kestrum/geometry.h"
#include "trace_inputs.h"

namespace {

using trace_inputs::noiseMask;
using trace_inputs::spriteSheet;

// ---- Potrace's distance from the pixel boundary ---------------------------------

bool solidAt(const raster::Image& image, int x, int y) {
  return x >= 0 && y >= 0 && x < image.width && y < image.height &&
         (image.pixels[size_t(y) * image.width + x] >> 24) >= 128;
}

double toSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, l = dx * dx + dy * dy;
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / l, 0.0, 1.0);
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// The distance from (px, py) to the nearest unit edge between a solid and a
// clear pixel, looked for in a window that grows until what it finds is
// nearer than the window's reach (so nothing outside it could be nearer).
double boundaryDistance(const raster::Image& image, double px, double py) {
  const int cx = static_cast<int>(std::floor(px)), cy = static_cast<int>(std::floor(py));
  for (int reach = 2;; reach *= 2) {
    double best = INFINITY;
    for (int y = cy - reach; y <= cy + reach + 1; ++y) {
      for (int x = cx - reach; x <= cx + reach + 1; ++x) {
        if (solidAt(image, x - 1, y) != solidAt(image, x, y)) best = std::min(best, toSegment(px, py, x, y, x, y + 1));
        if (solidAt(image, x, y - 1) != solidAt(image, x, y)) best = std::min(best, toSegment(px, py, x, y, x + 1, y));
      }
    }
    if (best <= reach || reach > 4096) return best;
  }
}

// Samples potrace's curves no more than `step` apart along them (corners'
// two lines and each Bezier), and gives the largest distance of a sample
// from the pixel boundary; the true largest differs by at most step / 2.
double potraceLargestDistance(const raster::Image& image, const potrace_state_t* state, double step) {
  double worst = 0;
  const auto line = [&](potrace_dpoint_t a, potrace_dpoint_t b) {
    const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / step)));
    for (int k = 0; k <= n; ++k) {
      const double t = double(k) / n;
      worst = std::max(worst, boundaryDistance(image, a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)));
    }
  };
  for (const potrace_path_t* path = state->plist; path != nullptr; path = path->next) {
    const potrace_curve_t& c = path->curve;
    potrace_dpoint_t at = c.c[c.n - 1][2];
    for (int i = 0; i < c.n; ++i) {
      if (c.tag[i] == POTRACE_CORNER) {
        line(at, c.c[i][1]);
        line(c.c[i][1], c.c[i][2]);
      } else {
        // The control polygon's length bounds the curve's; sample by it.
        const potrace_dpoint_t p0 = at, p1 = c.c[i][0], p2 = c.c[i][1], p3 = c.c[i][2];
        const double length = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                              std::hypot(p3.x - p2.x, p3.y - p2.y);
        const int n = std::max(1, static_cast<int>(std::ceil(length / step)));
        for (int k = 0; k <= n; ++k) {
          const double t = double(k) / n, u = 1 - t;
          const double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
          const double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
          worst = std::max(worst, boundaryDistance(image, x, y));
        }
      }
      at = c.c[i][2];
    }
  }
  return worst;
}

// Kestrum's outline measured the same way, at nine points of each segment
// (its segments run along pixel edges, so a few points show whether one
// strays).
double kestrumLargestDistance(const raster::Image& image, const kestrum::Outline& o, double step) {
  double worst = 0;
  for (const kestrum::Stroke& s : o.strokes) {
    for (size_t i = 1; i < s.size(); ++i) {
      const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(s[i].x - s[i - 1].x, s[i].y - s[i - 1].y) / step)));
      for (int k = 0; k <= n; k += std::max(1, n / 8)) {
        const double t = double(k) / n;
        worst = std::max(worst, boundaryDistance(image, s[i - 1].x + t * (s[i].x - s[i - 1].x),
                                                 s[i - 1].y + t * (s[i].y - s[i - 1].y)));
      }
    }
  }
  return worst;
}

size_t curveSegments(const potrace_state_t* state) {
  size_t n = 0;
  for (const potrace_path_t* path = state->plist; path != nullptr; path = path->next) n += size_t(path->curve.n);
  return n;
}

// Kestrum: pixels to outline.
void traceKestrum(benchmark::State& state, const raster::Image& image, double step) {
  size_t vertices = 0;
  kestrum::Outline o;
  for (auto _ : state) {
    o = kestrum::Outline{};
    kestrum::TRACEIMAGE(o, image, {});
    benchmark::DoNotOptimize(o);
  }
  for (const auto& s : o.strokes) vertices += s.size();
  state.counters["vertices"] = double(vertices);
  state.counters["strokes"] = double(o.strokes.size());
  state.counters["largestDistance"] = kestrumLargestDistance(image, o, step);
}

// Potrace: the bitmap packed from the same pixels, then traced.
void tracePotrace(benchmark::State& state, const raster::Image& image, double step) {
  potrace_param_t* params = trace_inputs::potraceParams();
  potrace_state_t* traced = nullptr;
  double packSeconds = 0;
  for (auto _ : state) {
    if (traced != nullptr) potrace_state_free(traced);
    const auto start = std::chrono::steady_clock::now();
    trace_inputs::PotraceBitmap bitmap;
    trace_inputs::packBitmap(image, bitmap);
    packSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    traced = potrace_trace(params, &bitmap.bitmap);
    if (traced == nullptr || traced->status != POTRACE_STATUS_OK) state.SkipWithError("potrace_trace failed");
  }
  if (traced != nullptr && traced->status == POTRACE_STATUS_OK) {
    state.counters["packMs"] = packSeconds * 1e3;
    state.counters["curveSegments"] = double(curveSegments(traced));
    state.counters["largestDistance"] = potraceLargestDistance(image, traced, step);
  }
  if (traced != nullptr) potrace_state_free(traced);
  potrace_param_free(params);
}

void BM_TraceSpriteSheet(benchmark::State& state) { traceKestrum(state, spriteSheet(), 0.05); }
BENCHMARK(BM_TraceSpriteSheet)->Unit(benchmark::kMillisecond);

void BM_PotraceSpriteSheet(benchmark::State& state) { tracePotrace(state, spriteSheet(), 0.05); }
BENCHMARK(BM_PotraceSpriteSheet)->Unit(benchmark::kMillisecond);

void BM_TraceNoise16k(benchmark::State& state) { traceKestrum(state, noiseMask(16384), 0.1); }
BENCHMARK(BM_TraceNoise16k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PotraceNoise16k(benchmark::State& state) { tracePotrace(state, noiseMask(16384), 0.1); }
BENCHMARK(BM_PotraceNoise16k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SimplifySpriteSheet(benchmark::State& state) {
  kestrum::Outline traced;
  kestrum::TRACEIMAGE(traced, spriteSheet(), {});
  size_t vertices = 0;
  for (auto _ : state) {
    kestrum::Outline o = traced;
    kestrum::SIMPLIFYOUTLINE(o, 1.0);
    vertices = 0;
    for (const auto& s : o.strokes) vertices += s.size();
  }
  state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_SimplifySpriteSheet)->Unit(benchmark::kMillisecond);

void BM_SimplifyRandomStroke(benchmark::State& state) {
  std::mt19937 random(2);
  std::normal_distribution<double> step(0, 1);
  kestrum::Stroke s;
  double x = 0, y = 0;
  for (int i = 0; i < 1000000; ++i) {
    x += 1 + std::fabs(step(random));
    y += step(random);
    s.push_back({x, y});
  }
  size_t vertices = 0;
  for (auto _ : state) {
    kestrum::Outline o{{s}};
    kestrum::SIMPLIFYOUTLINE(o, 2.0);
    vertices = o.strokes[0].size();
  }
  state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_SimplifyRandomStroke)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
