// Whole editor frames through the real phases on the scripted device, with
// working shapes of 1,000 to 4,000,000 vertices, vertex markers and snap to
// vertex on, the pointer over the shape. A plain frame (no shape) is the
// baseline. The per-frame cost must grow linearly with the vertex count.
//
// Three views of a wavy ring:
//   - EditorFrame: the ring 240 pixels across in the middle of the screen;
//   - EditorFrameSpanning: the ring 470 pixels across, a slow turn on it,
//     reaching to the screen's top and bottom edges;
//   - EditorFrameZoomed: the ring zoomed 10 times, so that only an arc of
//     it crosses the screen and most of it lies off screen;
//   - EditorFrameOddValues: the first ring with every second vertex
//     replaced in turn by NaN, an infinity, 1e300 and a repeat of the vertex
//     before (a zero-length segment): no slower than the plain ring.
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

// A closed wavy ring of n vertices around the origin, radius from
// 0.8 * radius to 1.2 * radius.
void makeShape(kestrum::Polygon& shape, int64_t n, double radius = 100.0) {
  std::vector<kestrum::Vertex> ring(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const double t = 2.0 * 3.141592653589793 * static_cast<double>(i) / static_cast<double>(n);
    const double r = radius + 0.2 * radius * std::sin(7.0 * t);
    ring[static_cast<size_t>(i)] = kestrum::Vertex(r * std::cos(t), r * std::sin(t), 0xC0FFFFFF, 0);
  }
  kestrum::ADDVERTICES(shape, ring.data(), static_cast<int32_t>(n), 1);
}

struct View {
  bool oddValues;      // every second vertex odd, as described above
  double radius;       // of the ring, in shape units
  double scale;        // the view's zoom
  double angle;        // the view's turn
  int32_t cameraX;     // the origin shows at (320 - cameraX, 240)
  int32_t pointerX;    // on the ring, at the height of the origin
};

void frames(benchmark::State& bench, const View& view) {
  auto state = startEditor();
  const int64_t n = bench.range(0);
  if (n > 0) makeShape(state->workingPolygon, n, view.radius);
  if (view.oddValues) {
    kestrum::Vertex* v = state->workingPolygon.vertices;
    const double odd[3] = {std::nan(""), HUGE_VAL, 1e300};
    for (int64_t i = 1; i < n; i += 2) {
      const int64_t kind = (i / 2) % 4;
      if (kind == 3) {
        v[i].x = v[i - 1].x;
        v[i].y = v[i - 1].y;
      } else {
        (i % 4 == 1 ? v[i].x : v[i].y) = odd[kind];
      }
    }
  }
  state->workingPolygon.scale = view.scale;
  state->workingPolygon.angle = view.angle;
  state->cameraX = view.cameraX;
  state->snapToVertex = 1;
  state->showVertices = 1;
  state->selectedVertex = 0;
  device::script::setPointer(view.pointerX, 240, 0);
  for (auto _ : bench) {
    if (vexlo::runFrame(*state) != vexlo::FrameOutcome::running) bench.SkipWithError("the frame asked to quit");
  }
  bench.SetComplexityN(n);
  bench.counters["vertices"] = static_cast<double>(n);
}

void BM_EditorFrame(benchmark::State& bench) { frames(bench, {false, 100.0, 1.0, 0.0, 0, 420}); }

// Radius 196 * 1.2 = 235 pixels: the ring reaches within 5 pixels of the
// top and bottom edges; turned by 0.3 radians, it stays on the screen.
void BM_EditorFrameSpanning(benchmark::State& bench) { frames(bench, {false, 196.0, 1.0, 0.3, 0, 516}); }

// Zoomed 10 times around an origin 1,000 pixels left of the centre, the ring
// (radius 1,000 pixels where the pointer is) crosses the screen's middle as
// a shallow arc; about a fifth of it lies on the screen.
void BM_EditorFrameZoomed(benchmark::State& bench) { frames(bench, {false, 100.0, 10.0, 0.0, 1000, 320}); }

void BM_EditorFrameOddValues(benchmark::State& bench) { frames(bench, {true, 100.0, 1.0, 0.0, 0, 420}); }

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_EditorFrame)->Apply(sizes);
BENCHMARK(BM_EditorFrameSpanning)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrameZoomed)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrameOddValues)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
