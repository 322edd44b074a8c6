// Saving and loading shape files of 250,000 to 4,000,000 vertices: the time
// must grow in proportion to the vertex count (shape_file_bench holds the
// million-vertex file against its floors). The shape is the wavy ring of the
// frame benchmark, with colours from a small palette and a pen-up vertex now
// and then; the file is in the page cache for every load.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrum/kestrum.h"
#include "kestrum/shape_file.h"

namespace {

void makeRing(kestrum::Polygon& shape, int64_t n) {
  std::vector<kestrum::Vertex> ring(static_cast<size_t>(n));
  const uint32_t palette[4] = {0xFFFFFFFF, 0xC0FF8000, 0xFF00C0FF, 0x80FFFF00};
  for (int64_t i = 0; i < n; ++i) {
    const double t = 2.0 * 3.141592653589793 * static_cast<double>(i) / static_cast<double>(n);
    const double r = 100.0 + 20.0 * std::sin(7.0 * t);
    ring[static_cast<size_t>(i)] =
        kestrum::Vertex(r * std::cos(t), r * std::sin(t), palette[(i / 1000) % 4], i % 5000 == 0 ? 1 : 0);
  }
  kestrum::ADDVERTICES(shape, ring.data(), static_cast<int32_t>(n), 1);
}

std::string scratchFile(int64_t n) {
  return (std::filesystem::temp_directory_path() /
          ("shape_file_scaling." + std::to_string(::getpid()) + "." + std::to_string(n) + ".txt"))
      .string();
}

void BM_SaveShapeFile(benchmark::State& bench) {
  const int64_t n = bench.range(0);
  kestrum::Polygon shape;
  makeRing(shape, n);
  const std::string file = scratchFile(n);
  for (auto _ : bench) {
    if (!kestrum::SAVE_POLYGON(file, shape)) bench.SkipWithError("SAVE_POLYGON failed");
  }
  std::filesystem::remove(file);
  bench.SetComplexityN(n);
}

void BM_LoadShapeFile(benchmark::State& bench) {
  const int64_t n = bench.range(0);
  const std::string file = scratchFile(n);
  {
    kestrum::Polygon shape;
    makeRing(shape, n);
    if (!kestrum::SAVE_POLYGON(file, shape)) bench.SkipWithError("SAVE_POLYGON failed");
  }
  for (auto _ : bench) {
    kestrum::Polygon loaded;
    if (!kestrum::LOAD_POLYGON(file, loaded) || loaded.vertexCount != n) bench.SkipWithError("LOAD_POLYGON failed");
  }
  std::filesystem::remove(file);
  bench.SetComplexityN(n);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(250000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}
BENCHMARK(BM_SaveShapeFile)->Apply(sizes);
BENCHMARK(BM_LoadShapeFile)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
