// Whole editor frames in the browser: the frame loop on the scripted device
// (no waiting for the display) with the 10,000-vertex wavy ring of
// bench/editor_frame_bench.cpp (BM_EditorFrame/10000: vertex markers and snap
// to vertex on, the pointer on the ring), timed with the browser's clock.
// web/bench/run_frame_bench.js runs it in headless Chromium and prints the
// median time of a frame, to set beside the native benchmark's.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "device/scripted.h"
#include "editor_state.h"
#include "frame.h"
#include "startup.h"

namespace {

// The ring of the native benchmark: n vertices, radius from 0.8 to 1.2 times
// 100, seven waves.
void makeRing(kestrum::Polygon& shape, int32_t n) {
  std::vector<kestrum::Vertex> ring(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const double t = 2.0 * 3.141592653589793 * static_cast<double>(i) / static_cast<double>(n);
    const double r = 100.0 + 20.0 * std::sin(7.0 * t);
    ring[static_cast<size_t>(i)] = kestrum::Vertex(r * std::cos(t), r * std::sin(t), 0xC0FFFFFF, 0);
  }
  kestrum::ADDVERTICES(shape, ring.data(), n, 1);
}

}  // namespace

int main() {
  device::script::reset();
  auto state = std::make_unique<vexlo::EditorState>();
  if (const vexlo::FatalError e = vexlo::startUp(*state); e.number != 0) {
    std::printf("%s\n", vexlo::fatalReport(e).c_str());
    return e.number;
  }
  makeRing(state->workingPolygon, 10000);
  state->snapToVertex = 1;
  state->showVertices = 1;
  state->selectedVertex = 0;
  device::script::setPointer(420, 240, 0);

  constexpr int kWarmUp = 30, kRounds = 15, kFramesPerRound = 20;
  for (int i = 0; i < kWarmUp; ++i) vexlo::runFrame(*state);
  std::vector<double> perFrame;
  for (int round = 0; round < kRounds; ++round) {
    const double start = emscripten_get_now();
    for (int i = 0; i < kFramesPerRound; ++i) vexlo::runFrame(*state);
    perFrame.push_back((emscripten_get_now() - start) / kFramesPerRound);
  }
  std::sort(perFrame.begin(), perFrame.end());
  std::printf("frame with 10000 vertices: median %.3f ms (min %.3f, max %.3f) over %d rounds of %d frames\n",
              perFrame[perFrame.size() / 2], perFrame.front(), perFrame.back(), kRounds, kFramesPerRound);
  return 0;
}
