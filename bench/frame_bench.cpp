// Composition of one ordinary editor frame in the raster core, and the
// window device's upload of it.
//
// An ordinary frame: clear, 1,000 blended line segments (a shape of 1,000
// vertices whose segments run 1 to 40 pixels), 40 lines of panel text, and
// both icon sheets. Long lines across the whole screen are timed apart, to
// give the blend rate in pixels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "device/device.h"
#include "raster/bmp.h"
#include "raster/draw.h"
#include "raster/image.h"

namespace {

struct Segment {
  float x1, y1, x2, y2;
  raster::Colour colour;
};

std::vector<Segment> shapeSegments(int count) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> step(-28.0f, 28.0f);
  std::vector<Segment> out;
  float x = 320, y = 240;
  for (int i = 0; i < count; ++i) {
    const float nx = std::clamp(x + step(rng), 0.0f, 639.0f);
    const float ny = std::clamp(y + step(rng), 0.0f, 479.0f);
    out.push_back({x, y, nx, ny, 0x80000000u | static_cast<raster::Colour>(rng() & 0xFFFFFF)});
    x = nx;
    y = ny;
  }
  return out;
}

raster::Image sheet(const char* file, int w, int h) {
  raster::Image img = raster::makeImage(w, h);
  const std::string path = std::string(VEXLO_SHEET_DIR) + "/" + file;
  if (raster::loadBmpInto(img, path) != raster::kBmpLoaded) {
    std::fprintf(stderr, "cannot read %s; build the icon_sheets target first\n", path.c_str());
    std::exit(1);
  }
  return img;
}

void BM_ComposeOrdinaryFrame(benchmark::State& state) {
  const std::vector<Segment> segments = shapeSegments(1000);
  const raster::Image sheet1 = sheet("qzicons1.bmp", 306, 57);
  const raster::Image sheet2 = sheet("qzicons2.bmp", 30, 138);
  const std::string text = "Currently selected vertex: 123  Num. of vertices: 1000";
  for (auto _ : state) {
    raster::clearScreen();
    for (int i = 0; i < 40; ++i) raster::drawText(nullptr, 1, static_cast<float>(i * 10), text, 0xFFC8C8C8);
    for (const Segment& s : segments) raster::drawLine(nullptr, s.x1, s.y1, s.x2, s.y2, s.colour);
    raster::drawImage(nullptr, 1, 425, sheet1);
    raster::drawImage(nullptr, 609, 343, sheet2);
    benchmark::DoNotOptimize(raster::screen().pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComposeOrdinaryFrame)->Unit(benchmark::kMicrosecond);

void BM_ClearScreen(benchmark::State& state) {
  for (auto _ : state) {
    raster::clearScreen();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 640 * 480 * 4);
}
BENCHMARK(BM_ClearScreen)->Unit(benchmark::kMicrosecond);

// Full-width blended lines: pixels blended per second.
void BM_BlendedLongLines(benchmark::State& state) {
  int64_t pixels = 0;
  for (auto _ : state) {
    for (int y = 0; y < 480; ++y) raster::drawLine(nullptr, 0, static_cast<float>(y), 639, static_cast<float>(479 - y), 0x80FF8040);
    pixels += 480 * 640;
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlendedLongLines)->Unit(benchmark::kMicrosecond);

// A line from the screen's centre to (1e9, -1e9) costs its visible part only.
void BM_LineFarOffScreen(benchmark::State& state) {
  for (auto _ : state) {
    raster::drawLine(nullptr, 320, 240, 1e9f, -1e9f, 0xFFFFFFFF);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LineFarOffScreen);

// The window device showing a composed frame: upload into its texture, scale
// to the window, present. Without a display it runs on SDL's dummy video
// driver, whose renderer is SDL's software one.
void BM_WindowDeviceUpload(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "dummy", 0);
  std::string why;
  if (!device::open(&why)) {
    state.SkipWithError(("the window cannot be opened: " + why).c_str());
    return;
  }
  raster::clearScreen();
  raster::drawText(nullptr, 1, 1, "Zoom: 1", 0xFFC8C8C8);
  for (auto _ : state) device::unlockScreen();
  device::close();
}
BENCHMARK(BM_WindowDeviceUpload)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
