// Whole editor frames through the real phases on the scripted device, with
// working shapes of 1,000 to 1,000,000 vertices, vertex markers and snap to
// vertex on, the pointer over the shape. A plain frame (no shape) is the
// baseline. The per-frame cost must grow linearly with the vertex count.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "device/scripted.h"
#include "editor_state.h"
#include "frame.h"
#include "startup.h"

namespace {

std::unique_ptr<vexlo::EditorState> startEditor() {
  // The icon sheets are generated next to the programs.
  if (::chdir(VEXLO_SHEET_DIR) != 0) {
    std::perror(VEXLO_SHEET_DIR);
    std::exit(1);
  }
  device::script::reset();
  auto state = std::make_unique<vexlo::EditorState>();
  const vexlo::FatalError e = vexlo::startUp(*state);
  if (e.number != 0) {
    std::fprintf(stderr, "%s\n", vexlo::fatalReport(e).c_str());
    std::exit(1);
  }
  return state;
}

// A closed wavy ring of n vertices around the origin, 200 pixels across.
void makeShape(kestrum::Polygon& shape, int64_t n) {
  std::vector<kestrum::Vertex> ring(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const double t = 2.0 * 3.141592653589793 * static_cast<double>(i) / static_cast<double>(n);
    const double r = 100.0 + 20.0 * std::sin(7.0 * t);
    ring[static_cast<size_t>(i)] = kestrum::Vertex(r * std::cos(t), r * std::sin(t), 0xC0FFFFFF, 0);
  }
  kestrum::ADDVERTICES(shape, ring.data(), static_cast<int32_t>(n), 1);
}

void BM_EditorFrame(benchmark::State& bench) {
  auto state = startEditor();
  const int64_t n = bench.range(0);
  if (n > 0) makeShape(state->workingPolygon, n);
  state->snapToVertex = 1;
  state->showVertices = 1;
  state->selectedVertex = 0;
  device::script::setPointer(420, 240, 0);  // on the ring's right-hand edge
  for (auto _ : bench) {
    if (vexlo::runFrame(*state) != vexlo::FrameOutcome::running) bench.SkipWithError("the frame asked to quit");
  }
  bench.SetComplexityN(n);
  bench.counters["vertices"] = static_cast<double>(n);
}
BENCHMARK(BM_EditorFrame)->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
