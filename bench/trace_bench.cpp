// Tracing and simplifying outlines: a 4,096 x 4,096 sprite sheet of a few
// hundred blobby sprites, a 16,384 x 16,384 mask of smooth noise, and the
// simplifier on the traced sheet and on a random stroke of a million points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "kestrum/geometry.h"

namespace {

// Sprites: 16 x 16 cells of 256 pixels, each a wobbly ring of random size.
raster::Image spriteSheet() {
  raster::Image image;
  image.width = image.height = 4096;
  image.pixels.assign(size_t{4096} * 4096, 0);
  std::mt19937 random(1);
  std::uniform_real_distribution<double> u(0, 1);
  for (int cy = 0; cy < 16; ++cy) {
    for (int cx = 0; cx < 16; ++cx) {
      const double r = 40 + 80 * u(random), phase = 6 * u(random);
      for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
          const double dx = x - 128, dy = y - 128, d2 = dx * dx + dy * dy;
          const double rr = r * (1 + 0.2 * std::sin(7 * std::atan2(dy, dx) + phase));
          if (d2 < rr * rr && d2 > rr * rr / 6) image.pixels[size_t(cy * 256 + y) * 4096 + cx * 256 + x] = 0xFF000000;
        }
      }
    }
  }
  return image;
}

// Smooth noise: a sum of a few sine waves, thresholded.
raster::Image noiseMask(int side) {
  raster::Image image;
  image.width = image.height = side;
  image.pixels.resize(size_t(side) * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double v = std::sin(x * 0.013) + std::sin(y * 0.017 + 1) + std::sin((x + y) * 0.0071 + 2) +
                       0.5 * std::sin(x * 0.051 - y * 0.043);
      image.pixels[size_t(y) * side + x] = v > 0.3 ? 0xFF000000 : 0;
    }
  }
  return image;
}

void BM_TraceSpriteSheet(benchmark::State& state) {
  const raster::Image image = spriteSheet();
  size_t vertices = 0;
  for (auto _ : state) {
    kestrum::Outline o;
    kestrum::TRACEIMAGE(o, image, {});
    vertices = 0;
    for (const auto& s : o.strokes) vertices += s.size();
    benchmark::DoNotOptimize(o);
  }
  state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_TraceSpriteSheet)->Unit(benchmark::kMillisecond);

void BM_TraceNoise16k(benchmark::State& state) {
  const raster::Image image = noiseMask(16384);
  size_t vertices = 0;
  for (auto _ : state) {
    kestrum::Outline o;
    kestrum::TRACEIMAGE(o, image, {});
    vertices = 0;
    for (const auto& s : o.strokes) vertices += s.size();
  }
  state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_TraceNoise16k)->Unit(benchmark::kMillisecond)->Iterations(1);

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
