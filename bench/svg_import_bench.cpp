// SVG import of a large drawing: 1,000,000 path commands, a quarter each of
// lines, cubic curves, arcs and quadratic curves, in 1,000 paths under a
// transformed group, with icon-sized curves (a few segments each at the
// default tolerance). Goal: under a second for the whole import, parsing
// the XML included.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include "svg_import.h"

namespace {

constexpr int kCommands = 1000000;
constexpr int kPerPath = 1000;

std::string makeDocument() {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> step(-400, 400);
  auto n = [&] {  // a coordinate step of -4 to 4 units, two decimals
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", step(rng) / 100.0);
    return std::string(text);
  };
  std::string d;
  std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 1000\">"
                    "<g transform=\"translate(500 500) rotate(10)\" stroke=\"#336699\">";
  for (int i = 0; i < kCommands; i += kPerPath) {
    doc += "<path d=\"M" + std::to_string(i % 997) + " " + std::to_string(i % 991);
    for (int k = 0; k < kPerPath; ++k) {
      switch (k % 4) {
        case 0: doc += " l" + n() + " " + n(); break;
        case 1: doc += " c" + n() + " " + n() + " " + n() + " " + n() + " " + n() + " " + n(); break;
        case 2: doc += " a3 2 15 0 1 " + n() + " " + n(); break;
        case 3: doc += " q" + n() + " " + n() + " " + n() + " " + n(); break;
      }
    }
    doc += "\"/>";
  }
  doc += "</g></svg>";
  return doc;
}

// Imports document once per iteration; the vertex count of the last import,
// or nothing (the run marked failed) when it did not import cleanly.
std::optional<size_t> timeImports(benchmark::State& state, const std::string& document) {
  vexlo_shape::SvgImportOptions options;
  size_t vertices = 0;
  for (auto _ : state) {
    vexlo_shape::SvgImport r = vexlo_shape::importSvg(document, options);
    if (!r.ok || !r.warnings.empty()) {
      state.SkipWithError("the benchmark document did not import cleanly");
      return std::nullopt;
    }
    vertices = r.vertices.size();
    benchmark::DoNotOptimize(r.vertices.data());
  }
  return vertices;
}

void BM_ImportMillionCommands(benchmark::State& state) {
  static const std::string document = makeDocument();
  const std::optional<size_t> vertices = timeImports(state, document);
  if (!vertices) return;
  state.counters["commands"] = kCommands;
  state.counters["vertices"] = static_cast<double>(*vertices);
  state.counters["MB"] = static_cast<double>(document.size()) / 1e6;
}
BENCHMARK(BM_ImportMillionCommands)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100,000 <use> references to a symbol of 10 rectangles: a million elements
// drawn from a 6 MB document, each reference placed through its viewport.
void BM_ImportHundredThousandUses(benchmark::State& state) {
  static const std::string document = [] {
    std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 300 400\"><defs><symbol id=\"s\" "
                      "viewBox=\"0 0 10 10\">";
    for (int i = 0; i < 10; ++i) doc += "<rect x=\"" + std::to_string(i) + "\" width=\"0.5\" height=\"9\" fill=\"red\"/>";
    doc += "</symbol></defs>";
    for (int i = 0; i < 100000; ++i)
      doc += "<use href=\"#s\" x=\"" + std::to_string(i % 300) + "\" y=\"" + std::to_string(i / 300) +
             "\" width=\"1\" height=\"1\"/>";
    return doc + "</svg>";
  }();
  const std::optional<size_t> vertices = timeImports(state, document);
  if (!vertices) return;
  state.counters["vertices"] = static_cast<double>(*vertices);
  state.counters["MB"] = static_cast<double>(document.size()) / 1e6;
}
BENCHMARK(BM_ImportHundredThousandUses)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
