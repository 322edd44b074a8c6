// Recording an undo snapshot of a 100,000-vertex shape while the history is
// full (30 snapshots of that size): the oldest one goes, the others shift by
// one slot, the working shape is copied into slot 1.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "device/scripted.h"
#include "editor_state.h"
#include "history.h"

namespace {

void BM_RecordSnapshotFullHistory(benchmark::State& bench) {
  device::script::reset();  // no Alt held
  auto state = std::make_unique<vexlo::EditorState>();
  const int32_t n = static_cast<int32_t>(bench.range(0));
  std::vector<kestrum::Vertex> ring(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) ring[i] = kestrum::Vertex(std::cos(i * 1e-3) * 100, std::sin(i * 1e-3) * 100, 0xFFFFFFFF, 0);
  kestrum::ADDVERTICES(state->workingPolygon, ring.data(), n, 1);
  for (int k = 0; k < 30; ++k) {
    state->historyPending = 1;
    vexlo::recordHistory(*state);
  }
  if (state->historyCount != 30) bench.SkipWithError("the history did not fill");
  for (auto _ : bench) {
    state->historyPending = 1;
    vexlo::recordHistory(*state);
    benchmark::DoNotOptimize(state->historySlots[1].vertices);
  }
  if (state->historyCount != 30 || state->historySlots[1].vertexCount != n || state->historySlots[30].vertexCount != n) {
    bench.SkipWithError("the history lost a snapshot");
  }
  bench.counters["vertices"] = n;
}
BENCHMARK(BM_RecordSnapshotFullHistory)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
