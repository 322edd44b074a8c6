// Saving and loading a shape file of a million vertices, each next to the
// bare work it cannot do without, and to the plain C library way of doing it.
//
//   save:  SAVE_POLYGON (format a piece at a time into a temporary file,
//          fsync, rename) against formatting every number with
//          std::to_chars (general, 16 digits) into one buffer and writing it
//          once, with and without an fsync; fprintf of the same formats as
//          the reference.
//   load:  LOAD_POLYGON (file name to a filled vertex list, the file streamed
//          through a small buffer) against reading the whole file and
//          converting every number with std::from_chars into an array of
//          records; strtod and strtoul as the reference.
//
// The floors come twice: with the big buffers fresh in each run, as a
// program that reads or writes one file has them, and reused from run to
// run, which leaves out the cost of fresh memory (the kernel hands out and
// zeroes every page at its first touch; on a virtual machine that can take
// longer than the conversions).
//
// The shape: editor-like coordinates (mostly within +-1000 at full double
// precision, some small, a few rounding residues like 1.2e-16 that take the
// exponent form), opaque colours, some colourless pen-up vertices; fixed
// seed. All files live in one temporary folder; the loads read a file that
// is in the page cache. Before timing, the bytes SAVE_POLYGON writes are
// checked against what fprintf writes for the same formats, exponents
// widened to three digits; every benchmark fails if they differ. Each load
// checks some of the records it made against strtod's reading of the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/kestrum.h"
#include "kestrum/shape_file.h"
#include "median_reporter.h"

namespace {

using kestrum::Vertex;

constexpr int32_t kVertices = 1'000'000;

struct Bytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

Bytes readWholeFile(const std::string& name) {
  Bytes out;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    // One byte more, zero, so that strtod stops at the end.
    out.data = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(st.st_size) + 1);
    ssize_t n;
    while (out.size < static_cast<size_t>(st.st_size) &&
           (n = ::read(fd, out.data.get() + out.size, static_cast<size_t>(st.st_size) - out.size)) > 0)
      out.size += static_cast<size_t>(n);
    out.data[out.size] = '\0';
  }
  ::close(fd);
  return out;
}

bool writeWholeFile(const std::string& name, std::string_view bytes, bool sync) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (sync) ok = ::fsync(fd) == 0 && ok;
  return ::close(fd) == 0 && ok;
}

// Everything the benchmarks share, made once.
struct Setup {
  std::filesystem::path folder;
  std::string shapeFile;      // written by SAVE_POLYGON, read by the loads
  std::string scratchFile;    // written by the other saves
  kestrum::Polygon shape;     // colourless vertices already flagged
  std::vector<Vertex> expected;  // what loading the shape file must give
  size_t fileBytes = 0;
  std::string problem;        // why no benchmark can run, if one is found

  ~Setup() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

std::vector<Vertex> editorLikeVertices() {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  auto value = [&]() {
    const uint64_t kind = random() % 1000;
    if (kind < 900) return coordinate(random);
    if (kind < 990) return unit(random) * std::pow(10.0, -static_cast<double>(random() % 4));
    return unit(random) * 1e-13;  // what rotating there and back leaves of a zero
  };
  std::vector<Vertex> out;
  out.reserve(kVertices);
  for (int32_t i = 0; i < kVertices; ++i) {
    const double x = value();
    const double y = value();
    const bool colourless = random() % 50 == 0;
    const uint32_t colour = colourless ? 0u : 0xFF000000u | static_cast<uint32_t>(random() & 0xFFFFFF);
    out.emplace_back(x, y, colour, colourless ? 1 : 0);
  }
  return out;
}

// printf writes exponents with two digits at least; the file has three.
std::string widenExponents(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find("\r\n", lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string line(text.substr(lineStart, lineEnd - lineStart));
    const size_t e = line.find('e');
    if (e != std::string::npos && line.size() - (e + 2) < 3) line.insert(e + 2, 3 - (line.size() - (e + 2)), '0');
    out += line;
    out += "\r\n";
    lineStart = lineEnd + 2;
  }
  return out;
}

bool savePrintf(const std::string& name, const kestrum::Polygon& shape) {
  FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = true;
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    const Vertex& v = shape.vertices[i];
    ok = std::fprintf(file, "% .16g\r\n% .16g\r\n%u\r\n% d\r\n", v.x, v.y, v.colour, v.penUp) > 0 && ok;
  }
  return std::fclose(file) == 0 && ok;
}

void prepare(Setup& made) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vexlo_shape_bench_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    made.problem = "cannot make a temporary folder";
    return;
  }
  made.folder = pattern;
  made.shapeFile = (made.folder / "shape.txt").string();
  made.scratchFile = (made.folder / "scratch.txt").string();
  const std::vector<Vertex> vertices = editorLikeVertices();
  kestrum::ADDVERTICES(made.shape, vertices.data(), kVertices, 1);
  if (!kestrum::SAVE_POLYGON(made.shapeFile, made.shape)) {
    made.problem = "SAVE_POLYGON failed";
    return;
  }
  const Bytes saved = readWholeFile(made.shapeFile);
  made.fileBytes = saved.size;
  const std::string reference = (made.folder / "printf.txt").string();
  if (!savePrintf(reference, made.shape) || widenExponents(readWholeFile(reference).view()) != saved.view()) {
    made.problem = "SAVE_POLYGON wrote other bytes than fprintf";
    return;
  }
  std::filesystem::remove(reference);
  // The numbers every load must end with: what strtod makes of the text.
  const char* p = saved.data.get();
  char* next = nullptr;
  for (int32_t i = 0; i < kVertices; ++i) {
    const double x = std::strtod(p, &next);
    const double y = std::strtod(next, &next);
    const auto colour = static_cast<uint32_t>(std::strtoul(next, &next, 10));
    const auto flag = static_cast<int32_t>(std::strtol(next, &next, 10));
    p = next;
    made.expected.emplace_back(x, y, colour, flag);
  }
}

Setup& setup() {
  static Setup s;
  static const bool prepared = (prepare(s), true);
  (void)prepared;
  return s;
}

bool ready(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.problem.empty()) {
    state.SkipWithError(s.problem.c_str());
    return false;
  }
  return true;
}

bool sameVertex(const Vertex& a, const Vertex& b) {
  return a.x == b.x && a.y == b.y && a.colour == b.colour && a.penUp == b.penUp;
}

// Spot checks, cheap enough for the timed loop: first, middle, last.
bool holdsExpected(const Vertex* vertices, size_t count) {
  const std::vector<Vertex>& want = setup().expected;
  if (count != want.size()) return false;
  for (size_t i : {size_t{0}, count / 2, count - 1}) {
    if (!sameVertex(vertices[i], want[i])) return false;
  }
  return true;
}

void reportFile(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(setup().fileBytes));
  state.counters["MB"] = static_cast<double>(setup().fileBytes) / 1e6;
}

// ---- Saving ------------------------------------------------------------------

void BM_Save(benchmark::State& state) {
  if (!ready(state)) return;
  Setup& s = setup();
  for (auto _ : state) {
    if (!kestrum::SAVE_POLYGON(s.shapeFile, s.shape)) {
      state.SkipWithError("SAVE_POLYGON failed");
      break;
    }
  }
  reportFile(state);
}

// The floor: every number through std::to_chars into one buffer, without
// the blank or the wider exponent, then one write. The buffer is a fresh
// allocation in each run, or (reused) one made and touched before timing,
// which leaves out what fresh memory costs.
void BM_SaveToCharsFloor(benchmark::State& state, bool sync, bool reused) {
  if (!ready(state)) return;
  const Setup& s = setup();
  const size_t capacity = static_cast<size_t>(kVertices) * 80;
  std::unique_ptr<char[]> kept;
  if (reused) {
    kept = std::make_unique<char[]>(capacity);
    benchmark::DoNotOptimize(kept.get());
  }
  for (auto _ : state) {
    std::unique_ptr<char[]> fresh;
    if (!reused) fresh = std::make_unique_for_overwrite<char[]>(capacity);
    char* const buffer = reused ? kept.get() : fresh.get();
    char* p = buffer;
    for (int32_t i = 0; i < kVertices; ++i) {
      const Vertex& v = s.shape.vertices[i];
      p = std::to_chars(p, p + 24, v.x, std::chars_format::general, 16).ptr;
      *p++ = '\r';
      *p++ = '\n';
      p = std::to_chars(p, p + 24, v.y, std::chars_format::general, 16).ptr;
      *p++ = '\r';
      *p++ = '\n';
      p = std::to_chars(p, p + 10, v.colour).ptr;
      *p++ = '\r';
      *p++ = '\n';
      p = std::to_chars(p, p + 11, v.penUp).ptr;
      *p++ = '\r';
      *p++ = '\n';
    }
    if (!writeWholeFile(s.scratchFile, {buffer, static_cast<size_t>(p - buffer)}, sync)) {
      state.SkipWithError("write failed");
      break;
    }
  }
  reportFile(state);
}

void BM_SaveFprintf(benchmark::State& state) {
  if (!ready(state)) return;
  const Setup& s = setup();
  for (auto _ : state) {
    if (!savePrintf(s.scratchFile, s.shape)) {
      state.SkipWithError("fprintf failed");
      break;
    }
  }
  reportFile(state);
}

// ---- Loading -----------------------------------------------------------------

void BM_Load(benchmark::State& state) {
  if (!ready(state)) return;
  const Setup& s = setup();
  for (auto _ : state) {
    kestrum::Polygon shape;
    if (!kestrum::LOAD_POLYGON(s.shapeFile, shape) ||
        !holdsExpected(shape.vertices, static_cast<size_t>(shape.vertexCount))) {
      state.SkipWithError("LOAD_POLYGON read something else");
      break;
    }
  }  // the shape releases its array inside the timed loop, like the others
  reportFile(state);
}

// The floor: the whole file read at once, then every number through
// std::from_chars into a record array, line ends and blanks skipped. The
// file buffer and the array are fresh in each run, or (reused) made and
// touched before timing, which leaves out what fresh memory costs.
void BM_LoadFromCharsFloor(benchmark::State& state, bool reused) {
  if (!ready(state)) return;
  const Setup& s = setup();
  auto skip = [](const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\r' || *p == '\n')) ++p;
    return p;
  };
  Bytes keptFile = readWholeFile(s.shapeFile);
  std::vector<Vertex> keptRecords(kVertices);
  for (auto _ : state) {
    Bytes fresh;
    if (!reused) {
      fresh = readWholeFile(s.shapeFile);
    } else {
      const int fd = ::open(s.shapeFile.c_str(), O_RDONLY | O_CLOEXEC);
      ssize_t n;
      keptFile.size = 0;
      while (fd >= 0 && (n = ::read(fd, keptFile.data.get() + keptFile.size, setup().fileBytes - keptFile.size)) > 0)
        keptFile.size += static_cast<size_t>(n);
      if (fd >= 0) ::close(fd);
    }
    const Bytes& file = reused ? keptFile : fresh;
    std::vector<Vertex> freshRecords;
    std::vector<Vertex>& records = reused ? keptRecords : freshRecords;
    records.clear();
    records.reserve(kVertices);
    const char* p = file.data.get();
    const char* end = p + file.size;
    while ((p = skip(p, end)) < end) {
      Vertex v;
      p = std::from_chars(p, end, v.x).ptr;
      p = std::from_chars(skip(p, end), end, v.y).ptr;
      p = std::from_chars(skip(p, end), end, v.colour).ptr;
      p = std::from_chars(skip(p, end), end, v.penUp).ptr;
      records.push_back(v);
    }
    if (!holdsExpected(records.data(), records.size())) {
      state.SkipWithError("from_chars read something else");
      break;
    }
  }
  reportFile(state);
}

void BM_LoadStrtod(benchmark::State& state) {
  if (!ready(state)) return;
  const Setup& s = setup();
  for (auto _ : state) {
    const Bytes file = readWholeFile(s.shapeFile);
    std::vector<Vertex> records;
    records.reserve(kVertices);
    const char* p = file.data.get();
    const char* end = p + file.size;
    char* next = nullptr;
    for (;;) {
      while (p < end && (*p == ' ' || *p == '\r' || *p == '\n')) ++p;
      if (p == end) break;
      Vertex v;
      v.x = std::strtod(p, &next);
      v.y = std::strtod(next, &next);
      v.colour = static_cast<uint32_t>(std::strtoul(next, &next, 10));
      v.penUp = static_cast<int32_t>(std::strtol(next, &next, 10));
      p = next;
      records.push_back(v);
    }
    if (!holdsExpected(records.data(), records.size())) {
      state.SkipWithError("strtod read something else");
      break;
    }
  }
  reportFile(state);
}

void registerAll() {
  auto timed = [](benchmark::internal::Benchmark* b, double seconds) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(seconds);
  };
  timed(benchmark::RegisterBenchmark("BM_Load", BM_Load), 3.0);
  timed(benchmark::RegisterBenchmark("BM_LoadFromCharsFloor", BM_LoadFromCharsFloor, false), 3.0);
  timed(benchmark::RegisterBenchmark("BM_LoadFromCharsFloor/reused", BM_LoadFromCharsFloor, true), 3.0);
  timed(benchmark::RegisterBenchmark("BM_LoadStrtod", BM_LoadStrtod), 3.0);
  timed(benchmark::RegisterBenchmark("BM_Save", BM_Save), 4.0);
  timed(benchmark::RegisterBenchmark("BM_SaveToCharsFloor/write", BM_SaveToCharsFloor, false, false), 4.0);
  timed(benchmark::RegisterBenchmark("BM_SaveToCharsFloor/write_fsync", BM_SaveToCharsFloor, true, false), 4.0);
  timed(benchmark::RegisterBenchmark("BM_SaveToCharsFloor/reused/write", BM_SaveToCharsFloor, false, true), 4.0);
  timed(benchmark::RegisterBenchmark("BM_SaveToCharsFloor/reused/write_fsync", BM_SaveToCharsFloor, true, true), 4.0);
  timed(benchmark::RegisterBenchmark("BM_SaveFprintf", BM_SaveFprintf), 4.0);
}

// Console output as usual, then the ratios to the floors (medians when
// repetitions are asked for).
class RatioReporter : public MedianReporter {
 public:
  explicit RatioReporter(OutputOptions options) : MedianReporter(options, TimeKind::real) {}


  void printRatios() const {
    std::printf("\nReal time over the floor (goal: at most 1.2)\n");
    ratio("load: LOAD_POLYGON / (read + from_chars)", "BM_Load", "BM_LoadFromCharsFloor");
    ratio("load: LOAD_POLYGON / (read + from_chars), reused memory", "BM_Load", "BM_LoadFromCharsFloor/reused");
    ratio("load: strtod / (read + from_chars)", "BM_LoadStrtod", "BM_LoadFromCharsFloor");
    ratio("save: SAVE_POLYGON / (to_chars + write)", "BM_Save", "BM_SaveToCharsFloor/write");
    ratio("save: SAVE_POLYGON / (to_chars + write + fsync)", "BM_Save", "BM_SaveToCharsFloor/write_fsync");
    ratio("save: SAVE_POLYGON / (to_chars + write), reused memory", "BM_Save", "BM_SaveToCharsFloor/reused/write");
    ratio("save: SAVE_POLYGON / (to_chars + write + fsync), reused memory", "BM_Save",
          "BM_SaveToCharsFloor/reused/write_fsync");
    ratio("save: fprintf / (to_chars + write)", "BM_SaveFprintf", "BM_SaveToCharsFloor/write");
  }

 protected:
  // Repetitions of one function with different arguments count as one.
  std::string nameOf(const Run& run) const override { return run.run_name.function_name; }

 private:
  void ratio(const char* label, const std::string& timed, const std::string& floor) const {
    const double a = timeOf(timed), b = timeOf(floor);
    if (a <= 0.0 || b <= 0.0) return;
    std::printf("  %-66s %.2f\n", label, a / b);
  }

};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerAll();
  RatioReporter reporter(isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Color
                                                    : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
