// Appending a long run of vertices to an empty shape.
//
// ADDVERTICES appends the whole run in one allocation; its cost should grow
// linearly with the run and stay within a small factor of copying the same
// bytes into a fresh allocation. ADDVERTEX one vertex at a time reallocates
// the exact-size array on every call, so a whole list costs quadratic time:
// it is timed at small counts only, to show what the bulk append replaces.
//
// Every benchmark checks its result: the bulk appends are compared with a
// reference computed before timing (the point rotated by -angle with
// ROTATEVERTEX in mode 0, stored as given in mode 1), the one-by-one appends
// with the bulk append of the same run, and the copy with its source.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "kestrum/kestrum.h"

namespace {

constexpr double kAngle = 0.7;  // radians; mode 0 turns every point by -kAngle

std::vector<kestrum::Vertex> makeRun(int64_t count) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> coord(-1000.0, 1000.0);
  std::vector<kestrum::Vertex> run;
  run.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const double x = coord(rng), y = coord(rng);
    run.emplace_back(x, y, static_cast<uint32_t>(rng()), static_cast<int32_t>(rng() % 7 == 0));
  }
  return run;
}

bool sameVertex(const kestrum::Vertex& a, const kestrum::Vertex& b) {
  return a.x == b.x && a.y == b.y && a.colour == b.colour && a.penUp == b.penUp;
}

// What the shape must hold after appending run in mode to an empty shape
// turned by kAngle.
std::vector<kestrum::Vertex> expected(const std::vector<kestrum::Vertex>& run, int32_t mode) {
  if (mode == 1) return run;
  const double s = std::sin(-kAngle), c = std::cos(-kAngle);
  std::vector<kestrum::Vertex> out;
  out.reserve(run.size());
  for (const kestrum::Vertex& v : run) out.push_back(kestrum::ROTATEVERTEX(v, s, c));
  return out;
}

bool holds(const kestrum::Polygon& shape, const std::vector<kestrum::Vertex>& want) {
  if (shape.vertexCount != static_cast<int32_t>(want.size())) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    if (!sameVertex(shape.vertices[i], want[i])) return false;
  }
  return true;
}

void BM_AddVertices(benchmark::State& state, int32_t mode) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<kestrum::Vertex> run = makeRun(n);
  const std::vector<kestrum::Vertex> want = expected(run, mode);
  {
    kestrum::Polygon shape;
    shape.angle = kAngle;
    kestrum::ADDVERTICES(shape, run.data(), n, mode);
    if (!holds(shape, want)) {
      state.SkipWithError("ADDVERTICES stored something else");
      return;
    }
  }
  const kestrum::Vertex& last = want.back();
  for (auto _ : state) {
    kestrum::Polygon shape;
    shape.angle = kAngle;
    kestrum::ADDVERTICES(shape, run.data(), n, mode);
    benchmark::DoNotOptimize(shape.vertices);
    benchmark::ClobberMemory();
    if (shape.vertexCount != n || !sameVertex(shape.vertices[n - 1], last)) {
      state.SkipWithError("ADDVERTICES stored something else");
      break;
    }
  }  // the shape releases its array here, inside the timed loop, like the copy below
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * n * static_cast<int64_t>(sizeof(kestrum::Vertex)));
}
BENCHMARK_CAPTURE(BM_AddVertices, mode0_turned, 0)
    ->Arg(100000)->Arg(1000000)->Arg(4000000)
    ->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddVertices, mode1, 1)
    ->Arg(100000)->Arg(1000000)->Arg(4000000)
    ->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// The floor: the same bytes copied into a fresh allocation, then released.
void BM_CopySameBytes(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::vector<kestrum::Vertex> run = makeRun(n);
  const size_t bytes = static_cast<size_t>(n) * sizeof(kestrum::Vertex);
  for (auto _ : state) {
    std::unique_ptr<std::byte[]> fresh(new std::byte[bytes]);
    std::memcpy(fresh.get(), run.data(), bytes);
    benchmark::DoNotOptimize(fresh.get());
    benchmark::ClobberMemory();
    if (std::memcmp(fresh.get() + bytes - sizeof(kestrum::Vertex), &run.back(), sizeof(kestrum::Vertex)) != 0) {
      state.SkipWithError("the copy lost bytes");
      break;
    }
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_CopySameBytes)
    ->Arg(100000)->Arg(1000000)->Arg(4000000)
    ->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// One vertex at a time: every call allocates count + 1 records and copies
// the count already there.
void BM_AddVertexOneByOne(benchmark::State& state, int32_t mode) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<kestrum::Vertex> run = makeRun(n);
  kestrum::Polygon bulk;
  bulk.angle = kAngle;
  kestrum::ADDVERTICES(bulk, run.data(), n, mode);
  const std::vector<kestrum::Vertex> want(bulk.vertices, bulk.vertices + bulk.vertexCount);
  kestrum::Polygon kept;  // the last shape built, checked after timing
  for (auto _ : state) {
    kestrum::Polygon shape;
    shape.angle = kAngle;
    for (const kestrum::Vertex& v : run) kestrum::ADDVERTEX(shape, v, mode);
    benchmark::DoNotOptimize(shape.vertices);
    benchmark::ClobberMemory();
    kept = std::move(shape);  // releases the previous one, as its destructor would
  }
  if (!holds(kept, want)) state.SkipWithError("ADDVERTEX one by one differs from ADDVERTICES");
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK_CAPTURE(BM_AddVertexOneByOne, mode0_turned, 0)
    ->Arg(1000)->Arg(3000)->Arg(10000)
    ->Complexity(benchmark::oNSquared)->Unit(benchmark::kMillisecond);

// The bulk append at the same small counts, for comparison with the above.
BENCHMARK_CAPTURE(BM_AddVertices, small_mode0_turned, 0)
    ->Arg(1000)->Arg(3000)->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
