// Appending a long run of vertices to an empty shape.
//
// ADDVERTICES appends the whole run in one allocation; its cost should grow
// linearly with the run and stay within a small factor of copying the same
// bytes into a fresh allocation. ADDVERTEX one vertex at a time reallocates
// the exact-size array on every call, so a whole list costs quadratic time:
// it is timed at small counts only, to show what the bulk append replaces.
//
// Where the memory comes from decides much of the cost, so the program runs
// under one of two allocator settings, picked by --memory= on the command
// line and fixed for the whole process (glibc only ever maps a block when its
// heap cannot serve it, so the two cannot be mixed in one process):
//   --memory=reused (default): glibc never maps large blocks and never trims
//       the heap, so a released array's pages serve the next one; this times
//       the work of the append itself;
//   --memory=fresh: every block of 64 KiB or more is a new mapping whose
//       pages the kernel faults in, zeroed, on first touch; this is what a
//       large append costs a program that has not yet touched that much
//       memory. The one-by-one appends are left out here (every one of their
//       thousands of arrays would be a new mapping).
// Under glibc's default settings, blocks up to 32 MiB end up reused and larger
// ones fresh, which would bend the growth curve for reasons that have nothing
// to do with Kestrum.
//
// Every benchmark checks its result: the bulk appends are compared with a
// reference computed before timing (the point rotated by -angle with
// ROTATEVERTEX in mode 0, stored as given in mode 1), the one-by-one appends
// with the bulk append of the same run, and the copy with its source.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kestrum/kestrum.h"
#include "median_reporter.h"

namespace {

constexpr double kAngle = 0.7;  // radians; mode 0 turns every point by -kAngle

enum class Memory { reused, fresh };

void useMemory(Memory memory) {
  if (memory == Memory::reused) {
    mallopt(M_MMAP_MAX, 0);              // large blocks come from the heap...
    mallopt(M_TRIM_THRESHOLD, 1 << 30);  // ...and stay there when released
  } else {
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);  // each large block a new mapping
  }
}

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

// The floor: the same bytes copied into a fresh allocation, then released.
void BM_CopySameBytes(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::vector<kestrum::Vertex> run = makeRun(n);
  const size_t bytes = static_cast<size_t>(n) * sizeof(kestrum::Vertex);
  {
    // The same first touch of the heap as the append's check run.
    std::unique_ptr<std::byte[]> warm(new std::byte[bytes]);
    std::memcpy(warm.get(), run.data(), bytes);
    benchmark::DoNotOptimize(warm.get());
  }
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

void registerAll(Memory memory) {
  const char* tag = memory == Memory::reused ? "reused" : "fresh";
  auto large = [](benchmark::internal::Benchmark* b) {
    b->Arg(100000)->Arg(1000000)->Arg(4000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
  };
  large(benchmark::RegisterBenchmark((std::string("BM_AddVertices/mode0_turned/") + tag).c_str(), BM_AddVertices, 0));
  large(benchmark::RegisterBenchmark((std::string("BM_AddVertices/mode1/") + tag).c_str(), BM_AddVertices, 1));
  large(benchmark::RegisterBenchmark((std::string("BM_CopySameBytes/") + tag).c_str(), BM_CopySameBytes));
  if (memory != Memory::reused) return;
  benchmark::RegisterBenchmark("BM_AddVertexOneByOne/mode0_turned/reused", BM_AddVertexOneByOne, 0)
      ->Arg(1000)->Arg(3000)->Arg(10000)
      ->Complexity(benchmark::oNSquared)->Unit(benchmark::kMillisecond);
  // The bulk append at the same small counts, for comparison with the above.
  benchmark::RegisterBenchmark("BM_AddVertices/small_mode0_turned/reused", BM_AddVertices, 0)
      ->Arg(1000)->Arg(3000)->Arg(10000)
      ->Unit(benchmark::kMicrosecond);
}

// Console output as usual, then each append's CPU time over the copy's for
// the same count (the median when repetitions are asked for).
class RatioReporter : public MedianReporter {
 public:
  RatioReporter(OutputOptions options, std::string tag) : MedianReporter(options, TimeKind::cpu), tag_(std::move(tag)) {}


  void printRatios() const {
    std::printf("\nADDVERTICES CPU time / copy CPU time, same count, %s memory\n", tag_.c_str());
    for (const char* count : {"100000", "1000000", "4000000"}) {
      const std::string suffix = "/" + tag_ + "/" + count;
      const double copy = timeOf("BM_CopySameBytes" + suffix);
      if (copy <= 0.0) continue;
      std::printf("  n=%-8s", count);
      for (const char* mode : {"mode0_turned", "mode1"}) {
        const double add = timeOf(std::string("BM_AddVertices/") + mode + suffix);
        if (add > 0.0) std::printf("  %s %.2f", mode, add / copy);
      }
      std::printf("\n");
    }
  }

 protected:
  // Only the runs with a vertex count enter the ratios.
  bool wanted(const Run& run) const override { return !run.run_name.args.empty(); }

 private:
  std::string tag_;
};

}  // namespace

int main(int argc, char** argv) {
  // Our one flag, --memory=reused|fresh, taken out before the library sees
  // the rest.
  Memory memory = Memory::reused;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--memory=reused") {
      memory = Memory::reused;
    } else if (arg == "--memory=fresh") {
      memory = Memory::fresh;
    } else if (arg.rfind("--memory=", 0) == 0) {
      std::fprintf(stderr, "%s: --memory= takes reused or fresh\n", argv[0]);
      return 1;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  useMemory(memory);
  const char* tag = memory == Memory::reused ? "reused" : "fresh";

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("memory", tag);
  registerAll(memory);
  // Colour only on a terminal, as the library's own console output does.
  RatioReporter reporter(isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Color
                                                    : benchmark::ConsoleReporter::OO_None,
                         tag);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
