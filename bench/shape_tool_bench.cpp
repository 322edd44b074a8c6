// The shape tool end to end on a shape file of a million vertices (about
// 56 MB), as a user runs it: the real program started for each run,
// wall-clock time.
//
//   render:  vexlo-shape render FILE -o OUT.png (read, draw at the editor's
//            home view, encode the PNG, replace the output), next to
//            LOAD_POLYGON plus RENDERPOLY into an image in this process
//            (the work the tool cannot do without, minus the PNG).
//   info:    vexlo-shape info FILE, next to kestrum::LOAD_POLYGON of the
//            same file: in this process, where the memory of earlier runs
//            is reused, and in a small program of its own started for each
//            run (shape_load_once), which like the tool touches fresh
//            memory. Info has to read every vertex the way the loader does.
// The ratios are printed at the end.
//
// Two shapes, fixed seeds, in the page cache for every run:
//   - scattered: editor-like values (coordinates mostly within +-1000 at
//     full double precision, some small ones, a few rounding residues),
//     so most segments cross the whole screen and drawing dominates;
//   - walk: a traced outline, each vertex within a few units of the last,
//     where reading the file dominates.
// Both: colours from a palette of 16 held for runs of vertices as one
// draws, a pen-up vertex now and then; about 56 MB each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kestrum/kestrum.h"
#include "kestrum/shape_file.h"
#include "median_reporter.h"
#include "raster/image.h"

namespace {

constexpr int32_t kVertices = 1'000'000;

struct Setup {
  std::filesystem::path folder;
  std::string shapeFile;  // scattered
  std::string walkFile;
  std::string problem;  // why nothing can run, when something went wrong
  ~Setup() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

std::vector<kestrum::Vertex> editorLikeVertices(bool walk) {
  std::mt19937_64 random(walk ? 20261216 : 20261215);
  std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  auto value = [&]() {
    const uint64_t kind = random() % 1000;
    if (kind < 900) return coordinate(random);
    if (kind < 990) return unit(random) * std::pow(10.0, -static_cast<double>(random() % 4));
    return unit(random) * 1e-13;
  };
  uint32_t palette[16];
  for (uint32_t& c : palette) c = 0xFF000000u | static_cast<uint32_t>(random() & 0xFFFFFF);
  std::vector<kestrum::Vertex> out;
  out.reserve(kVertices);
  uint32_t colour = palette[0];
  for (int32_t i = 0; i < kVertices; ++i) {
    if (random() % 40 == 0) colour = palette[random() % 16];
    const bool penUp = random() % 50 == 0;
    double x = value(), y = value();
    if (walk && !out.empty()) {
      x = out.back().x + unit(random) * 4;
      y = out.back().y + unit(random) * 4;
    }
    out.emplace_back(x, y, penUp ? 0u : colour, penUp ? 1 : 0);
  }
  return out;
}

Setup& setup() {
  static Setup s = [] {
    Setup made;
    made.folder = std::filesystem::temp_directory_path() / ("shape_tool_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(made.folder);
    made.shapeFile = (made.folder / "scattered.txt").string();
    made.walkFile = (made.folder / "walk.txt").string();
    for (bool walk : {false, true}) {
      const std::vector<kestrum::Vertex> vertices = editorLikeVertices(walk);
      kestrum::Polygon shape;
      kestrum::ADDVERTICES(shape, vertices.data(), kVertices, 1);
      if (shape.vertexCount != kVertices || !kestrum::SAVE_POLYGON(walk ? made.walkFile : made.shapeFile, shape))
        made.problem = "could not make the shape files";
    }
    return made;
  }();
  return s;
}

// Runs a program with its output on /dev/null; its exit status.
int runTool(const std::vector<std::string>& args, const char* program = SHAPE_TOOL) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program, argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void toolRun(benchmark::State& state, const std::vector<std::string>& args, const char* program = SHAPE_TOOL) {
  if (!setup().problem.empty()) {
    state.SkipWithError(setup().problem.c_str());
    return;
  }
  for (auto _ : state) {
    if (runTool(args, program) != 0) {
      state.SkipWithError("the program failed");
      return;
    }
  }
}

void BM_RenderMillionEndToEnd(benchmark::State& state) {
  toolRun(state, {"render", setup().shapeFile, "-o", (setup().folder / "out.png").string()});
}

void BM_RenderMillionWalkEndToEnd(benchmark::State& state) {
  toolRun(state, {"render", setup().walkFile, "-o", (setup().folder / "out.png").string()});
}

void loadAndDraw(benchmark::State& state, const std::string& file) {
  if (!setup().problem.empty()) {
    state.SkipWithError(setup().problem.c_str());
    return;
  }
  for (auto _ : state) {
    kestrum::Polygon shape;
    if (!kestrum::LOAD_POLYGON(file, shape)) {
      state.SkipWithError("LOAD_POLYGON failed");
      return;
    }
    shape.x = 320;
    shape.y = 240;
    raster::Image image = raster::makeImage(640, 480);
    kestrum::RenderTarget target;
    target.destination = &image;
    kestrum::RENDERPOLY(target, shape);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
void BM_LoadAndDrawMillionInProcess(benchmark::State& state) { loadAndDraw(state, setup().shapeFile); }
void BM_LoadAndDrawMillionWalkInProcess(benchmark::State& state) { loadAndDraw(state, setup().walkFile); }

void BM_InfoMillionEndToEnd(benchmark::State& state) { toolRun(state, {"info", setup().shapeFile}); }

void BM_LoadPolygonMillionFreshProcess(benchmark::State& state) {
  toolRun(state, {setup().shapeFile, std::to_string(kVertices)}, LOAD_ONCE);
}

void BM_LoadPolygonMillion(benchmark::State& state) {
  if (!setup().problem.empty()) {
    state.SkipWithError(setup().problem.c_str());
    return;
  }
  for (auto _ : state) {
    kestrum::Polygon shape;
    if (!kestrum::LOAD_POLYGON(setup().shapeFile, shape) || shape.vertexCount != kVertices) {
      state.SkipWithError("LOAD_POLYGON failed");
      return;
    }
    benchmark::DoNotOptimize(shape.vertices);
  }
}

BENCHMARK(BM_RenderMillionEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadAndDrawMillionInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderMillionWalkEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadAndDrawMillionWalkInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InfoMillionEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPolygonMillion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPolygonMillionFreshProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter(isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Color
                                                     : benchmark::ConsoleReporter::OO_None,
                          TimeKind::real);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto t = [&](const char* name) { return reporter.timeOf(std::string(name) + "/real_time"); };
  const double render = t("BM_RenderMillionEndToEnd"), floor = t("BM_LoadAndDrawMillionInProcess");
  const double walk = t("BM_RenderMillionWalkEndToEnd"), walkFloor = t("BM_LoadAndDrawMillionWalkInProcess");
  const double info = t("BM_InfoMillionEndToEnd"), load = t("BM_LoadPolygonMillion");
  const double fresh = t("BM_LoadPolygonMillionFreshProcess");
  if (render > 0) std::printf("render, scattered: %.3f s (goal: under 0.5 s)\n", render / 1e3);
  if (render > 0 && floor > 0) std::printf("  / load + RENDERPOLY in process: %.2f x\n", render / floor);
  if (walk > 0) std::printf("render, walk: %.3f s (goal: under 0.5 s)\n", walk / 1e3);
  if (walk > 0 && walkFloor > 0) std::printf("  / load + RENDERPOLY in process: %.2f x\n", walk / walkFloor);
  if (info > 0 && load > 0) std::printf("info / LOAD_POLYGON in process: %.2f x (goal: within 1.2 x)\n", info / load);
  if (info > 0 && fresh > 0) std::printf("info / LOAD_POLYGON in a fresh process: %.2f x\n", info / fresh);
  benchmark::Shutdown();
  return 0;
}
