// Shape files: the bytes the writer produces, the numbers the reader takes,
// loading and saving through the file system, and the failures of both.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "allocation_probe.h"
#include "kestrum/kestrum.h"
#include "kestrum/internal/shape_file_text.h"
#include "shape_file_oracle.h"
#include "support/shape_helpers.h"
#include "unprivileged_user.h"
#include "kestrum/shape_file.h"

namespace fs = std::filesystem;
using kestrum::Polygon;
using kestrum::Vertex;

namespace {

using vexlo_test::asUnprivilegedUser;
using vexlo_test::kNobody;

using vexlo_test::printfDouble;
using vexlo_test::writtenDouble;
using vexlo_test::readBackOracle;
using vexlo_test::sameBitsAnyNaN;
using vexlo_test::shapeOf;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- Helpers -----------------------------------------------------------------

std::string describe(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g%s", v, std::signbit(v) && v == 0 ? " (negative zero)" : "");
  return text;
}


// The whole file as printf would write it (infinities as the file writes
// them), flags of colourless vertices 1.
std::string printfFile(const std::vector<Vertex>& vertices) {
  std::string out;
  for (const Vertex& v : vertices) {
    char word[32];
    out += writtenDouble(v.x) + "\r\n" + writtenDouble(v.y) + "\r\n";
    std::snprintf(word, sizeof word, "%u\r\n% d\r\n", v.colour, v.colour == 0 ? 1 : v.penUp);
    out += word;
  }
  return out;
}

std::string formatted(std::vector<Vertex> vertices) {
  return std::string(
      kestrum::shape_file::formatRecords(vertices.data(), static_cast<int32_t>(vertices.size())).view());
}

// A record's numbers in file order; the colour as unsigned, the flag signed.
std::vector<double> numbersOf(const std::vector<Vertex>& records) {
  std::vector<double> out;
  for (const Vertex& v : records) out.insert(out.end(), {v.x, v.y, static_cast<double>(v.colour), static_cast<double>(v.penUp)});
  return out;
}

std::vector<double> numbersOf(const Polygon& shape) {
  return numbersOf(std::vector<Vertex>(shape.vertices, shape.vertices + shape.vertexCount));
}

// The records of bytes handed to the streaming reader at most `piece` bytes
// at a time; failOnce makes the source report a read error after one piece.
std::vector<Vertex> streamed(const std::string& bytes, size_t piece, bool* ok = nullptr, bool failOnce = false) {
  size_t at = 0;
  bool failNow = false;
  const kestrum::shape_file::ByteSource source = [&](char* into, size_t most) -> ptrdiff_t {
    if (failNow) return -1;
    failNow = failOnce;
    const size_t n = std::min({piece, most, bytes.size() - at});
    std::memcpy(into, bytes.data() + at, n);
    at += n;
    return static_cast<ptrdiff_t>(n);
  };
  std::vector<Vertex> records;
  const bool read = kestrum::shape_file::readRecords(source, bytes.size(), records) == kestrum::shape_file::ReadOutcome::read;
  if (ok != nullptr) *ok = read;
  return records;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out + "\"";
}

// A fresh folder for each test, removed afterwards.
class ShapeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vexlo_shape_files_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Folders a test made read-only are opened up first, so that all goes.
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(dir_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      if (!it->is_symlink(ignored) && it->is_directory(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir_, ignored);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  void writeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << name;
  }

  std::string readFile(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // Every entry below the folder with what it holds: a file's bytes, a
  // link's target, or a mark for a folder. A leftover temporary file or a
  // changed byte shows up as a difference.
  std::map<std::string, std::string> listing() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      const std::string name = entry.path().lexically_relative(dir_).string();
      if (entry.is_symlink()) out[name] = "link to " + fs::read_symlink(entry.path()).string();
      else if (entry.is_directory()) out[name] = "folder";
      else if (entry.is_regular_file()) out[name] = readFile(name);
      else out[name] = "other";
    }
    return out;
  }

  fs::perms permissionsOf(const std::string& name) const { return fs::status(path(name)).permissions(); }

  // The loaded shape for bytes written to a file.
  std::vector<double> loadedNumbers(const std::string& bytes) {
    writeFile("case.txt", bytes);
    Polygon shape = shapeOf({Vertex(9, 9, 9, 9), Vertex(8, 8, 8, 8)});
    EXPECT_TRUE(kestrum::LOAD_POLYGON(path("case.txt"), shape)) << quoted(bytes);
    EXPECT_EQ(shape.vertices == nullptr, shape.vertexCount == 0) << quoted(bytes);
    return numbersOf(shape);
  }

  fs::path dir_;
};

const std::vector<Vertex> kTwoVertices = {Vertex(12, -7.25, 0xFFFF0000u, 0), Vertex(0.1, 30, 0, 0)};

// ---- Writer ------------------------------------------------------------------

TEST_F(ShapeFilesTest, TwoVertexExampleIsFortySixExactBytes) {
  Polygon shape = shapeOf(kTwoVertices);
  ASSERT_TRUE(kestrum::SAVE_POLYGON(path("two.txt"), shape));
  const std::string bytes = readFile("two.txt");
  EXPECT_EQ(bytes, " 12\r\n-7.25\r\n4294901760\r\n 0\r\n 0.1\r\n 30\r\n0\r\n 1\r\n");
  EXPECT_EQ(bytes.size(), 46u);
  const unsigned char firstRecord[] = {0x20, 0x31, 0x32, 0x0D, 0x0A, 0x2D, 0x37, 0x2E, 0x32, 0x35,
                                       0x0D, 0x0A, 0x34, 0x32, 0x39, 0x34, 0x39, 0x30, 0x31, 0x37,
                                       0x36, 0x30, 0x0D, 0x0A, 0x20, 0x30, 0x0D, 0x0A};
  ASSERT_GE(bytes.size(), sizeof firstRecord);
  EXPECT_EQ(std::memcmp(bytes.data(), firstRecord, sizeof firstRecord), 0);
  // The colourless vertex keeps the flag it was written with.
  EXPECT_EQ(shape.vertices[1].penUp, 1);
  EXPECT_EQ(shape.vertices[0].penUp, 0);

  Polygon loaded;
  ASSERT_TRUE(kestrum::LOAD_POLYGON(path("two.txt"), loaded));
  EXPECT_EQ(numbersOf(loaded), (std::vector<double>{12, -7.25, 4294901760.0, 0, 0.1, 30, 0, 1}));
}

TEST(ShapeFileWriter, WritesDoublesAsPrintfWithBlankAndThreeDigitExponent) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {12, " 12"},
      {-7.25, "-7.25"},
      {1.0 / 3.0, " 0.3333333333333333"},
      {0.1 + 0.2, " 0.3"},
      {1e20, " 1e+020"},
      {0.000015, " 1.5e-005"},
      {-0.0, "-0"},
      {0.0, " 0"},
      {-1.5e-7, "-1.5e-007"},
      // Plain notation for decimal exponents -4 to 15, judged after rounding
      // to 16 digits.
      {1e-4, " 0.0001"},
      {std::nextafter(1e-4, 0.0), " 9.999999999999999e-005"},
      {1e-5, " 1e-005"},
      {1e15, " 1000000000000000"},
      {9999999999999998.0, " 9999999999999998"},
      {1e16, " 1e+016"},
      {99999999999999999.0, " 1e+017"},
      {999999999999999.95, " 1000000000000000"},
      {123456789012345678.0, " 1.234567890123457e+017"},
      {1e100, " 1e+100"},
      {-1e-100, "-1e-100"},
      {DBL_MAX, " 1.797693134862316e+308"},
      {-DBL_MAX, "-1.797693134862316e+308"},
      {DBL_MIN, " 2.225073858507201e-308"},
      {std::numeric_limits<double>::denorm_min(), " 4.940656458412465e-324"},
      {1e-310, " 9.999999999999969e-311"},
      // What printf writes for NaN, which the reader never gives.
      {kNaN, " nan"},
      {std::copysign(kNaN, -1.0), "-nan"},
  };
  for (const auto& c : cases) {
    const std::string bytes = formatted({Vertex(c.value, 1, 1, 0)});
    const std::string firstLine = bytes.substr(0, bytes.find("\r\n"));
    EXPECT_EQ(firstLine, c.text) << describe(c.value);
    EXPECT_EQ(firstLine, printfDouble(c.value)) << describe(c.value);
  }
}

TEST(ShapeFileWriter, InfinitiesAreWrittenAsDecimalsThatReadBackAsThemselves) {
  // printf's "inf" would read back as 0; a decimal beyond the largest
  // double reads back as the infinity of its sign.
  const std::string bytes = formatted({Vertex(kInf, -kInf, 1, 0)});
  EXPECT_EQ(bytes, " 1e+999\r\n-1e+999\r\n1\r\n 0\r\n");
  EXPECT_EQ(kestrum::READNUMBER(" 1e+999"), kInf);
  EXPECT_EQ(kestrum::READNUMBER("-1e+999"), -kInf);

  // Text with numbers too large for a double: the first save turns them into
  // infinities; saving what that loads gives the same bytes again.
  Polygon shape;
  ASSERT_TRUE(kestrum::READPOLYGON("1e400\r\n-1e400\r\n7\r\n0\r\n 2\r\n 1e999999\r\n8\r\n 1\r\n", shape));
  const std::string once = kestrum::WRITEPOLYGON(shape);
  EXPECT_EQ(once, " 1e+999\r\n-1e+999\r\n7\r\n 0\r\n 2\r\n 1e+999\r\n8\r\n 1\r\n");
  Polygon again;
  ASSERT_TRUE(kestrum::READPOLYGON(once, again));
  ASSERT_EQ(again.vertexCount, 2);
  EXPECT_EQ(again.vertices[0].x, kInf);
  EXPECT_EQ(again.vertices[0].y, -kInf);
  EXPECT_EQ(again.vertices[1].y, kInf);
  EXPECT_EQ(kestrum::WRITEPOLYGON(again), once);
}

TEST(ShapeFileWriter, WritesColoursUnsignedAndFlagsSignedWithColourlessFlagOne) {
  std::vector<Vertex> vertices = {
      Vertex(0, 0, 0xFFFFFFFFu, std::numeric_limits<int32_t>::min()),
      Vertex(0, 0, 1, -5),
      Vertex(0, 0, 0x80000000u, std::numeric_limits<int32_t>::max()),
      Vertex(0, 0, 0, 0),
      Vertex(0, 0, 0, -7),
      Vertex(0, 0, 0, 1),
  };
  const kestrum::shape_file::FileText text = kestrum::shape_file::formatRecords(vertices.data(), 6);
  EXPECT_EQ(text.view(),
            " 0\r\n 0\r\n4294967295\r\n-2147483648\r\n"
            " 0\r\n 0\r\n1\r\n-5\r\n"
            " 0\r\n 0\r\n2147483648\r\n 2147483647\r\n"
            " 0\r\n 0\r\n0\r\n 1\r\n"
            " 0\r\n 0\r\n0\r\n 1\r\n"
            " 0\r\n 0\r\n0\r\n 1\r\n");
  const int32_t flags[] = {std::numeric_limits<int32_t>::min(), -5, std::numeric_limits<int32_t>::max(), 1, 1, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(vertices[i].penUp, flags[i]) << i;
}

// Random doubles of every kind (any bit pattern: subnormals, huge and tiny
// exponents, infinities, NaNs) and of editor-like sizes, written next to
// printf's text for the same formats.
std::vector<Vertex> randomVertices(size_t count, uint64_t seed, bool finiteOnly) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> editorSized(-5000.0, 5000.0);
  auto randomDouble = [&]() {
    for (;;) {
      double v;
      switch (random() % 4) {
        case 0: {
          const uint64_t bits = random();
          std::memcpy(&v, &bits, sizeof v);
          break;
        }
        case 1: v = editorSized(random); break;
        case 2: v = std::round(editorSized(random)) / 10.0; break;
        default: v = std::ldexp(editorSized(random), static_cast<int>(random() % 140) - 70); break;
      }
      if (!finiteOnly || std::isfinite(v)) return v;
    }
  };
  std::vector<Vertex> out;
  for (size_t i = 0; i < count; ++i) {
    const double x = randomDouble();
    const double y = randomDouble();
    const uint32_t colour = random() % 8 == 0 ? 0u : static_cast<uint32_t>(random());
    const int32_t flag = random() % 2 ? static_cast<int32_t>(random()) : static_cast<int32_t>(random() % 3);
    out.emplace_back(x, y, colour, flag);
  }
  return out;
}

TEST(ShapeFileWriter, MatchesPrintfOverRandomValues) {
  std::vector<Vertex> vertices = randomVertices(50000, 0x5EED0001, false);
  // Both sides of every boundary of the plain notation and of rounding.
  for (double edge : {1e-5, 1e-4, 1e15, 1e16, 1.0, 0.1, DBL_MIN, DBL_MAX}) {
    double below = edge, above = edge;
    for (int i = 0; i < 4; ++i) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, kInf);
      vertices.emplace_back(below, -above, 7, 0);
    }
  }
  const std::string expected = printfFile(vertices);
  const std::string actual = formatted(vertices);
  if (actual != expected) {
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    const size_t lineStart = expected.rfind('\n', at) == std::string::npos ? 0 : expected.rfind('\n', at) + 1;
    FAIL() << "first difference in the line " << quoted(expected.substr(lineStart, 30)) << " against "
           << quoted(actual.substr(lineStart, 30));
  }
}

TEST_F(ShapeFilesTest, ShapeWithoutVerticesWritesEmptyFileOverAnyOld) {
  writeFile("old.txt", " 1\r\n 2\r\n3\r\n 4\r\n");
  Polygon empty;
  EXPECT_TRUE(kestrum::SAVE_POLYGON(path("old.txt"), empty));
  EXPECT_TRUE(kestrum::SAVE_POLYGON(path("new.txt"), empty));
  EXPECT_EQ(listing(), (std::map<std::string, std::string>{{"old.txt", ""}, {"new.txt", ""}}));
}

TEST_F(ShapeFilesTest, SaveReplacesLongerOldContentWhole) {
  writeFile("shape.txt", std::string(5000, 'x'));
  Polygon shape = shapeOf({Vertex(1, 2, 3, 4)});
  ASSERT_TRUE(kestrum::SAVE_POLYGON(path("shape.txt"), shape));
  EXPECT_EQ(listing(), (std::map<std::string, std::string>{{"shape.txt", " 1\r\n 2\r\n3\r\n 4\r\n"}}));
}

TEST_F(ShapeFilesTest, NamesAreRelativeToTheWorkingDirectory) {
  const fs::path previous = fs::current_path();
  fs::create_directory(dir_ / "sub");
  fs::current_path(dir_ / "sub");
  Polygon shape = shapeOf({Vertex(1, 2, 3, 4)});
  const bool savedHere = kestrum::SAVE_POLYGON("here.txt", shape);
  const bool savedAbove = kestrum::SAVE_POLYGON("../above.txt", shape);
  Polygon loaded;
  const bool loadedHere = kestrum::LOAD_POLYGON("here.txt", loaded);
  fs::current_path(previous);
  EXPECT_TRUE(savedHere && savedAbove && loadedHere);
  EXPECT_EQ(loaded.vertexCount, 1);
  EXPECT_EQ(listing(), (std::map<std::string, std::string>{{"sub", "folder"},
                                                           {"sub/here.txt", " 1\r\n 2\r\n3\r\n 4\r\n"},
                                                           {"above.txt", " 1\r\n 2\r\n3\r\n 4\r\n"}}));
}

// ---- Saving: what must survive ------------------------------------------------

TEST_F(ShapeFilesTest, SaveKeepsTheOldFilesPermissionBits) {
  for (fs::perms mode : {fs::perms(0640), fs::perms(0755), fs::perms(0604)}) {
    writeFile("kept.txt", "old");
    fs::permissions(path("kept.txt"), mode);
    Polygon shape = shapeOf({Vertex(1, 2, 3, 4)});
    ASSERT_TRUE(kestrum::SAVE_POLYGON(path("kept.txt"), shape));
    EXPECT_EQ(permissionsOf("kept.txt"), mode);
    EXPECT_EQ(readFile("kept.txt"), " 1\r\n 2\r\n3\r\n 4\r\n");
  }
}

TEST_F(ShapeFilesTest, NewFileGetsTheModeTheUmaskAllows) {
  Polygon shape = shapeOf({Vertex(1, 2, 3, 4)});
  const mode_t previous = ::umask(022);
  const bool first = kestrum::SAVE_POLYGON(path("a.txt"), shape);
  ::umask(077);
  const bool second = kestrum::SAVE_POLYGON(path("b.txt"), shape);
  ::umask(previous);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(permissionsOf("a.txt"), fs::perms(0644));
  EXPECT_EQ(permissionsOf("b.txt"), fs::perms(0600));
}

TEST_F(ShapeFilesTest, SaveWritesThroughSymbolicLinks) {
  const std::string shapeBytes = " 1\r\n 2\r\n3\r\n 4\r\n";
  fs::create_directory(dir_ / "sub");
  writeFile("target.txt", "old");
  fs::permissions(path("target.txt"), fs::perms(0640));
  fs::create_symlink("target.txt", dir_ / "link.txt");           // beside its target
  fs::create_symlink("../target.txt", dir_ / "sub" / "up.txt");   // relative to its own folder
  fs::create_symlink(dir_ / "link.txt", dir_ / "chain.txt");      // absolute, to another link
  fs::create_symlink("created.txt", dir_ / "dangling.txt");       // to a file not there yet
  Polygon shape = shapeOf({Vertex(1, 2, 3, 4)});
  for (const char* name : {"link.txt", "sub/up.txt", "chain.txt", "dangling.txt"}) {
    writeFile("target.txt", "old");
    ASSERT_TRUE(kestrum::SAVE_POLYGON(path(name), shape)) << name;
    EXPECT_EQ(readFile("target.txt"), name == std::string("dangling.txt") ? "old" : shapeBytes) << name;
  }
  EXPECT_EQ(permissionsOf("target.txt"), fs::perms(0640));
  EXPECT_EQ(listing(), (std::map<std::string, std::string>{
                           {"target.txt", "old"},
                           {"created.txt", shapeBytes},
                           {"link.txt", "link to target.txt"},
                           {"sub", "folder"},
                           {"sub/up.txt", "link to ../target.txt"},
                           {"chain.txt", "link to " + path("link.txt")},
                           {"dangling.txt", "link to created.txt"},
                       }));
}

// ---- Saving: failures ---------------------------------------------------------

TEST_F(ShapeFilesTest, FailedSaveLeavesEveryFileAsItWas) {
  writeFile("keep.txt", " 5\r\n 6\r\n7\r\n 8\r\n");
  fs::create_directory(dir_ / "folder");
  writeFile("folder/inside.txt", "inside");
  fs::create_symlink("folder", dir_ / "folderlink");
  fs::create_symlink("loop", dir_ / "loop");
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
  const auto before = listing();
  const std::string cases[] = {
      "",                                   // no name at all
      path("missing/shape.txt"),            // a folder that is not there
      path("folder"),                       // a folder
      path("folder/"),                      // the same, written as a folder
      path("folderlink"),                   // a link to a folder
      path("keep.txt/shape.txt"),           // a folder path through a plain file
      path(std::string(300, 'n')),          // longer than the file system takes
      path("loop"),                         // a link to itself
      path("pipe"),                         // no plain file: never replaced
  };
  Polygon shape = shapeOf(kTwoVertices);
  for (const std::string& name : cases) EXPECT_FALSE(kestrum::SAVE_POLYGON(name, shape)) << quoted(name);
  EXPECT_EQ(listing(), before);
}

// Restores the file size limit and the signal it raises when the test ends.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    active_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousHandler_);
  }
  bool active() const { return active_; }

 private:
  rlimit previous_{};
  sighandler_t previousHandler_;
  bool active_ = false;
};

TEST_F(ShapeFilesTest, WriteErrorPartWayLeavesOldFileAndNoTemporary) {
  writeFile("keep.txt", " 5\r\n 6\r\n7\r\n 8\r\n");
  fs::permissions(path("keep.txt"), fs::perms(0640));
  const auto before = listing();
  Polygon shape = shapeOf(randomVertices(2000, 0x5EED0002, true));  // far over 4 KiB
  bool keptSaved = true, newSaved = true;
  {
    FileSizeLimit limit(4096);  // the disk is "full" after 4 KiB
    ASSERT_TRUE(limit.active());
    keptSaved = kestrum::SAVE_POLYGON(path("keep.txt"), shape);
    newSaved = kestrum::SAVE_POLYGON(path("new.txt"), shape);
  }
  EXPECT_FALSE(keptSaved);
  EXPECT_FALSE(newSaved);
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(permissionsOf("keep.txt"), fs::perms(0640));
  // With room again the same save goes through.
  EXPECT_TRUE(kestrum::SAVE_POLYGON(path("keep.txt"), shape));
  EXPECT_EQ(readFile("keep.txt"), formatted(std::vector<Vertex>(shape.vertices, shape.vertices + shape.vertexCount)));
}

TEST_F(ShapeFilesTest, ReadOnlyFolderOrFileIsNotWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root, so neither save can fail here";
  fs::create_directory(dir_ / "locked");
  writeFile("locked/keep.txt", "locked");
  writeFile("readonly.txt", "read only");
  fs::permissions(path("readonly.txt"), fs::perms(0444));
  fs::permissions(dir_ / "locked", fs::perms(0555));
  const auto before = listing();
  Polygon shape = shapeOf(kTwoVertices);
  EXPECT_FALSE(kestrum::SAVE_POLYGON(path("locked/keep.txt"), shape));
  EXPECT_FALSE(kestrum::SAVE_POLYGON(path("locked/new.txt"), shape));
  EXPECT_FALSE(kestrum::SAVE_POLYGON(path("readonly.txt"), shape));
  EXPECT_EQ(listing(), before);
}

// ---- Saving files that a rename would change ------------------------------------

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string namesIn(const fs::path& folder) {
  std::string names;
  for (const auto& entry : fs::directory_iterator(folder)) names += entry.path().filename().string() + " ";
  return names;
}

TEST_F(ShapeFilesTest, SavingKeepsTheFileWhatItWas) {
  // Three files that replacing by rename would change: one in a folder the
  // user may not write (the rename cannot be done), one that belongs to
  // another user (the new file would be the saver's), and one with a second
  // name (the other name would keep the old bytes). Each is written in place.
  const bool root = ::geteuid() == 0;
  const fs::path locked = dir_ / "locked", shared = dir_ / "shared", spare = dir_ / "spare";
  fs::create_directories(locked);
  fs::create_directories(shared);
  fs::create_directories(spare);  // where the copy of the old bytes may go
  writeFile("locked/mine.txt", "old locked");
  writeFile("shared/theirs.txt", "old shared");
  writeFile("shared/linked.txt", "old linked");
  fs::create_hard_link(shared / "linked.txt", shared / "other-name.txt");
  if (root) {
    // Root prepares what another user would find: a folder of root's with a
    // file the user may write, and a file of root's in a folder open to all.
    ASSERT_EQ(::chown(path("locked/mine.txt").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(path("shared/linked.txt").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(spare.c_str(), kNobody, kNobody), 0);
    fs::permissions(dir_, fs::perms(0755));
    fs::permissions(locked, fs::perms(0755));
    fs::permissions(shared, fs::perms(0777));
    fs::permissions(path("shared/theirs.txt"), fs::perms(0666));
  } else {
    fs::permissions(locked, fs::perms(0555));
  }
  Polygon shape = shapeOf(kTwoVertices);
  const std::string expected = formatted(kTwoVertices);
  const std::string problem = asUnprivilegedUser([&]() -> std::string {
    ::setenv("TMPDIR", spare.c_str(), 1);
    if (!kestrum::SAVE_POLYGON((locked / "mine.txt").string(), shape)) return "the file in the locked folder was not saved";
    if (!kestrum::SAVE_POLYGON((shared / "linked.txt").string(), shape)) return "the linked file was not saved";
    if (root && !kestrum::SAVE_POLYGON((shared / "theirs.txt").string(), shape)) return "the shared file was not saved";
    return "";
  });
  EXPECT_EQ(problem, "");
  EXPECT_EQ(bytesOf(locked / "mine.txt"), expected);
  EXPECT_EQ(bytesOf(shared / "linked.txt"), expected);
  EXPECT_EQ(bytesOf(shared / "other-name.txt"), expected);
  EXPECT_EQ(fs::hard_link_count(shared / "linked.txt"), 2u);
  if (root) {
    EXPECT_EQ(bytesOf(shared / "theirs.txt"), expected);
    struct stat st;
    ASSERT_EQ(::stat(path("shared/theirs.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);  // still root's
    EXPECT_EQ(st.st_gid, 0u);
  }
  // No copy of old bytes and no temporary file is left anywhere.
  EXPECT_EQ(namesIn(locked), "mine.txt ");
  EXPECT_EQ(namesIn(spare), "");
  EXPECT_EQ(namesIn(shared).size(), std::string("theirs.txt linked.txt other-name.txt ").size());
}

TEST_F(ShapeFilesTest, AFailedWriteInPlacePutsTheOldBytesBack) {
  const fs::path locked = dir_ / "locked", spare = dir_ / "spare";
  fs::create_directories(locked);
  fs::create_directories(spare);
  const std::string old = formatted(randomVertices(300, 0x5EED0006, true));  // a few KiB
  writeFile("locked/shape.txt", old);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(path("locked/shape.txt").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(spare.c_str(), kNobody, kNobody), 0);
    fs::permissions(dir_, fs::perms(0755));
  } else {
    fs::permissions(locked, fs::perms(0555));
  }
  Polygon shape = shapeOf(randomVertices(5000, 0x5EED0007, true));  // far over the limit below
  std::string message;
  const std::string problem = asUnprivilegedUser([&]() -> std::string {
    ::setenv("TMPDIR", spare.c_str(), 1);
    FileSizeLimit limit(old.size() + 1000);  // room for the copy of the old bytes, not for the new ones
    if (!limit.active()) return "no file size limit";
    const kestrum::SaveResult result = kestrum::SAVESHAPEFILE((locked / "shape.txt").string(), shape);
    if (result.saved) return "the save says it was done";
    if (!result.keptCopy.empty()) return "the old bytes were not put back: " + result.keptCopy;
    return "";
  });
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(bytesOf(locked / "shape.txt") == old);
  EXPECT_EQ(namesIn(locked), "shape.txt ");
  EXPECT_EQ(namesIn(spare), "");
}

// ---- Saving interrupted -----------------------------------------------------------

// Starts saving shape as name in a child process and kills it (SIGKILL,
// which it cannot catch) after the given time; a negative time lets it finish.
void saveAndKillAfter(const std::string& name, Polygon& shape, std::chrono::microseconds after) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    kestrum::SAVE_POLYGON(name, shape);
    ::_exit(0);
  }
  if (after.count() >= 0) {
    std::this_thread::sleep_for(after);
    ::kill(child, SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

TEST_F(ShapeFilesTest, ASaveKilledAtAnyPointLeavesTheOldBytesOrTheNew) {
  Polygon shape = shapeOf(randomVertices(100000, 0x5EED0008, true));  // about 5 MB of text
  const std::string newBytes = formatted(std::vector<Vertex>(shape.vertices, shape.vertices + shape.vertexCount));
  const std::string oldBytes = formatted(randomVertices(1000, 0x5EED0009, true));
  // How long a whole save takes here, so that the kills fall all over it.
  writeFile("timed.txt", oldBytes);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(kestrum::SAVE_POLYGON(path("timed.txt"), shape));
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  fs::remove(path("timed.txt"));

  // The file replaced by rename, and a file with a second name, written in
  // place: after a kill the first holds the old or the new bytes, whole;
  // the second too, or else a copy of its old bytes stands beside it.
  fs::create_directories(dir_ / "linked");
  constexpr int kKills = 24;
  int oldSeen = 0, newSeen = 0;
  for (int k = 0; k <= kKills; ++k) {
    // Kills from the start to a little past the time a save took; the last
    // save runs to its end.
    const std::chrono::microseconds after = k == kKills ? std::chrono::microseconds(-1) : whole * k * 5 / (4 * kKills);
    writeFile("shape.txt", oldBytes);
    saveAndKillAfter(path("shape.txt"), shape, after);
    const std::string bytes = readFile("shape.txt");
    ASSERT_TRUE(bytes == oldBytes || bytes == newBytes) << "killed after " << after.count() << " us: "
                                                        << bytes.size() << " bytes";
    (bytes == oldBytes ? oldSeen : newSeen) += 1;

    for (const auto& entry : fs::directory_iterator(dir_ / "linked")) fs::remove(entry.path());
    writeFile("linked/shape.txt", oldBytes);
    fs::create_hard_link(dir_ / "linked/shape.txt", dir_ / "linked/second.txt");
    saveAndKillAfter(path("linked/shape.txt"), shape, after);
    const std::string inPlace = readFile("linked/shape.txt");
    if (inPlace != oldBytes && inPlace != newBytes) {
      bool copyKept = false;
      for (const auto& entry : fs::directory_iterator(dir_ / "linked")) {
        const std::string name = entry.path().filename().string();
        const bool backup = name == "shape.txt~" || (name.rfind("shape.txt.~", 0) == 0 && name.back() == '~');
        copyKept = copyKept || (backup && bytesOf(entry.path()) == oldBytes);
      }
      ASSERT_TRUE(copyKept) << "killed after " << after.count() << " us: the old bytes are lost";
    }
  }
  // The first kills came before the new bytes took the old ones' place;
  // the save left alone put them there.
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 0);
}

TEST(ShapeFileReader, LongBlankRunsStreamThroughTheSmallBuffer) {
  // One record, then 128 MB of blanks, handed over by a source that makes
  // them as it goes: the reader keeps no more of them than its buffer (the
  // list of records it sizes by the file is bounded too).
  const std::string record = " 1\r\n 2\r\n3\r\n 4\r\n";
  const size_t blanks = size_t{128} << 20;
  size_t at = 0;
  const kestrum::shape_file::ByteSource source = [&](char* into, size_t most) -> ptrdiff_t {
    const size_t n = std::min(most, record.size() + blanks - at);
    std::memset(into, ' ', n);
    if (at < record.size()) std::memcpy(into, record.data() + at, std::min(n, record.size() - at));
    if (n > 2) into[n / 2] = '\t';
    at += n;
    return static_cast<ptrdiff_t>(n);
  };
  std::vector<Vertex> records;
  allocation_probe::resetLargest();
  ASSERT_EQ(kestrum::shape_file::readRecords(source, record.size() + blanks, records),
            kestrum::shape_file::ReadOutcome::read);
  EXPECT_LT(allocation_probe::largest(), blanks / 4);
  EXPECT_EQ(numbersOf(records), (std::vector<double>{1, 2, 3, 4}));
}

TEST(ShapeFileReader, RecordsThatDoNotFitInMemorySaySo) {
  const std::string bytes = formatted(randomVertices(20000, 0x5EED000A, true));
  size_t at = 0;
  const kestrum::shape_file::ByteSource source = [&](char* into, size_t most) -> ptrdiff_t {
    const size_t n = std::min(most, bytes.size() - at);
    std::memcpy(into, bytes.data() + at, n);
    at += n;
    return static_cast<ptrdiff_t>(n);
  };
  std::vector<Vertex> records;
  allocation_probe::FailingFrom failing(200 * 1024);  // the 480 KB of records do not fit
  EXPECT_EQ(kestrum::shape_file::readRecords(source, bytes.size(), records), kestrum::shape_file::ReadOutcome::noMemory);
  EXPECT_TRUE(records.empty());
}

TEST_F(ShapeFilesTest, AFileTooLargeForMemoryLeavesTheShape) {
  writeFile("large.txt", formatted(randomVertices(20000, 0x5EED000B, true)));
  Polygon shape = shapeOf(kTwoVertices);
  const std::vector<double> before = numbersOf(shape);
  {
    allocation_probe::FailingFrom failing(200 * 1024);
    EXPECT_EQ(kestrum::LOADSHAPEFILE(path("large.txt"), shape), kestrum::LoadOutcome::noMemory);
  }
  EXPECT_EQ(numbersOf(shape), before);
  EXPECT_EQ(kestrum::LOADSHAPEFILE(path("large.txt"), shape), kestrum::LoadOutcome::loaded);
  EXPECT_EQ(shape.vertexCount, 20000);
}

// ---- Loading: which files -----------------------------------------------------

TEST_F(ShapeFilesTest, MissingFileLeavesTheFiveVertices) {
  Polygon shape = shapeOf({Vertex(1, 1, 1, 0), Vertex(2, 2, 2, 0), Vertex(3, 3, 3, 0), Vertex(4, 4, 4, 0),
                           Vertex(5, 5, 5, 0)});
  const std::vector<double> before = numbersOf(shape);
  EXPECT_FALSE(kestrum::LOAD_POLYGON(path("missing.txt"), shape));
  EXPECT_EQ(numbersOf(shape), before);
}

TEST_F(ShapeFilesTest, ThreeRecordsReplaceSevenVerticesAndNothingElse) {
  writeFile("three.txt", " 1\r\n 2\r\n3\r\n 0\r\n 4\r\n 5\r\n6\r\n 1\r\n-7\r\n-8\r\n9\r\n-1\r\n");
  Polygon shape = shapeOf(std::vector<Vertex>(7, Vertex(50, 60, 70, 0)));
  shape.x = 320;
  shape.y = -240;
  shape.scale = 2.5;
  shape.plumbMinX = 11;
  shape.plumbMaxY = 12;
  shape.status = 7;
  ASSERT_TRUE(kestrum::LOAD_POLYGON(path("three.txt"), shape));
  EXPECT_EQ(numbersOf(shape), (std::vector<double>{1, 2, 3, 0, 4, 5, 6, 1, -7, -8, 9, -1}));
  EXPECT_EQ(shape.x, 320);
  EXPECT_EQ(shape.y, -240);
  EXPECT_EQ(shape.angle, 0);
  EXPECT_EQ(shape.scale, 2.5);
  EXPECT_EQ(shape.plumbMinX, 11);
  EXPECT_EQ(shape.plumbMaxY, 12);
  EXPECT_EQ(shape.status, 7);
}

TEST_F(ShapeFilesTest, RecordsAreAppendedInMode0) {
  // Callers load into shapes whose angle is 0; any other angle turns the
  // points by minus the angle, as ADDVERTEX in mode 0 does.
  writeFile("turned.txt", "10,0,1,0\r\n0,-4.5,2,1\r\n");
  Polygon shape;
  shape.angle = 0.7;
  Polygon expected;
  expected.angle = 0.7;
  kestrum::ADDVERTEX(expected, 10, 0, 1, 0, 0);
  kestrum::ADDVERTEX(expected, 0, -4.5, 2, 1, 0);
  ASSERT_TRUE(kestrum::LOAD_POLYGON(path("turned.txt"), shape));
  EXPECT_EQ(numbersOf(shape), numbersOf(expected));
}

TEST_F(ShapeFilesTest, OnlyPlainFilesAreFoundWhateverTheirNames) {
  const std::string record = "1,2,3,4";
  fs::create_directories(dir_ / "folder" / ".hiddenfolder");
  writeFile("plain.txt", record);
  writeFile(".hidden", record);
  writeFile("folder/.hidden.txt", record);
  writeFile("folder/.hiddenfolder/visible.txt", record);
  fs::create_symlink("plain.txt", dir_ / "link.txt");
  fs::create_symlink("folder", dir_ / "folderlink");
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
  const struct {
    std::string name;
    bool found;
  } cases[] = {
      {path("plain.txt"), true},
      {path("link.txt"), true},  // a link to a plain file
      {path("folder/.hiddenfolder/visible.txt"), true},
      {path("folder/../plain.txt"), true},
      {"", false},
      {path("missing.txt"), false},
      {path("folder"), false},
      {path("folderlink"), false},
      {path("folder/"), false},
      {path(".hidden"), true},  // no name is hidden: a leading dot is part of it
      {path("folder/.hidden.txt"), true},
      {path("folder/."), false},
      {path("plain.txt/"), false},
      {path("pipe"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kestrum::SHAPEFILEEXISTS(c.name), c.found) << quoted(c.name);
    Polygon shape = shapeOf(std::vector<Vertex>(5, Vertex(9, 9, 9, 9)));
    EXPECT_EQ(kestrum::LOAD_POLYGON(c.name, shape), c.found) << quoted(c.name);
    EXPECT_EQ(shape.vertexCount, c.found ? 1 : 5) << quoted(c.name);
  }
}

TEST_F(ShapeFilesTest, FileThatCannotBeOpenedLeavesTheShape) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens a file whatever its permission bits";
  writeFile("closed.txt", "1,2,3,4");
  fs::permissions(path("closed.txt"), fs::perms::none);
  Polygon shape = shapeOf(std::vector<Vertex>(5, Vertex(9, 9, 9, 9)));
  EXPECT_FALSE(kestrum::LOAD_POLYGON(path("closed.txt"), shape));
  EXPECT_EQ(shape.vertexCount, 5);
}

// ---- Loading: records -----------------------------------------------------------

TEST_F(ShapeFilesTest, RecordsAndSeparatorsTable) {
  const std::string ones67(67, '1');
  const double v67 = std::strtod(ones67.c_str(), nullptr);
  const struct {
    std::string bytes;
    std::vector<double> numbers;  // x, y, colour, flag of each record
  } cases[] = {
      // Nothing but blanks and line ends holds no record.
      {"", {}},
      {"\r\n", {}},
      {" \t\r\n\n\r  ", {}},
      // Blank lines and blanks after the last record add none.
      {" 1\r\n 2\r\n3\r\n 4\r\n\r\n\r\n   \t", {1, 2, 3, 4}},
      // An incomplete last record has zeros for what is missing.
      {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n", {1, 2, 3, 4, 5, 6, 0, 0}},
      {"1,2,3,4\r\n-5", {1, 2, 3, 4, -5, 0, 0, 0}},
      // A record may stand on one line, with or without a line end.
      {"10,20,4294901760,0", {10, 20, 4294901760.0, 0}},
      {"10,20,4294901760,0\r\n", {10, 20, 4294901760.0, 0}},
      // Every kind of line end, blanks, tabs and commas separate numbers.
      {"1\n2\n3\n4\n", {1, 2, 3, 4}},
      {"1\r2\r3\r4\r", {1, 2, 3, 4}},
      {"1\r\n2\n3\r4", {1, 2, 3, 4}},
      {"\t 1\t2 3  ,  4 ", {1, 2, 3, 4}},
      {"1,2\r\n3 4", {1, 2, 3, 4}},
      // After a number only one comma or one line end is taken: a second
      // one closes an empty number.
      {"1,,2,3", {1, 0, 2, 3}},
      {"1 ,\r\n2,3", {1, 0, 2, 3}},
      {"1\r\n\r\n2,3", {1, 0, 2, 3}},
      {"1\n\r2,3", {1, 0, 2, 3}},  // LF then CR is two line ends
      {"1,2,3,4,", {1, 2, 3, 4}},
      {"1,2,3,4,,", {1, 2, 3, 4, 0, 0, 0, 0}},
      // A number ends at a separator only: other characters belong to it.
      {"1;2,3,4,5", {1, 3, 4, 5}},
      // More than 67 characters: the rest is the next number.
      {std::string(68, '1'), {v67, 1, 0, 0}},
      {ones67 + ",5", {v67, 5, 0, 0}},
      {std::string(135, '1') + " 7", {v67, v67, 1, 7}},
      {"0." + std::string(65, '0') + "1e5,2", {0, 100000, 2, 0}},
      {"&B" + std::string(66, '1') + ",9,9", {std::ldexp(1.0, 65), 1, 9, 9}},
      // Six numbers: a whole record and half of one.
      {"1\r\n2\r\n3\r\n4\r\n5\r\n6", {1, 2, 3, 4, 5, 6, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::vector<double> loaded = loadedNumbers(c.bytes);
    EXPECT_EQ(loaded, c.numbers) << quoted(c.bytes);
    EXPECT_EQ(numbersOf(kestrum::shape_file::parseRecords(c.bytes)), c.numbers) << quoted(c.bytes);
    for (size_t piece : {1, 2, 5}) EXPECT_EQ(numbersOf(streamed(c.bytes, piece)), c.numbers) << piece << quoted(c.bytes);
  }
}

TEST(ShapeFileReader, NumbersIntoDoublesTable) {
  const double two53 = std::ldexp(1.0, 53);
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"12", 12},
      {"  \t-7.25", -7.25},
      {"0.3", 0.3},
      {" 0.3333333333333333", 0.3333333333333333},
      {"\t0.5\r\n", 0.5},
      // The scale prompt's first number.
      {"2,5", 2},
      {"2 5", 2},
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {",7", 0},
      // Signs.
      {"+3", 3},
      {"--1", 0},
      {"+-1", 0},
      {"-", 0},
      {"+", 0},
      {"-0", -0.0},
      {"0", 0.0},
      // The longest well-formed start counts.
      {"1.5x", 1.5},
      {"12abc", 12},
      {"0x1F", 0},
      {"1e", 1},
      {"1e+", 1},
      {"1.5dd", 1.5},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5},
      {".", 0},
      // d and D mark the exponent like e and E.
      {"1d3", 1000},
      {"1D-2", 0.01},
      {"2.5E+2", 250},
      {"-1.5e-005", -1.5e-5},
      {" 1e+020", 1e20},
      // Whole numbers after an ampersand.
      {"&HFF", 255},
      {"&hff", 255},
      {"&H1E", 30},  // E and D are digits here
      {"&HD", 13},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&B101", 5},
      {"&b101", 5},
      {"&HFFFFFFFF", 4294967295.0},
      {"&HFG", 15},
      {"&19", 1},
      {"&O1.5", 1},
      {"&B102", 2},
      {"&H", 0},
      {"&", 0},
      {"&8", 0},
      {"&X1", 0},
      {"&H-1", 0},
      {"-&H1", 0},
      // Nearest double, whatever the length or base.
      {"123456789012345678", static_cast<double>(123456789012345678LL)},
      {"9007199254740993", two53},  // halfway: to even
      {"12345678901234567890", 12345678901234567890.0},
      {"&H20000000000001", two53},
      {"&H20000000000003", two53 + 4},
      {"&H10000000000000001", std::ldexp(1.0, 64)},
      {"&O1" + std::string(17, '0') + "3", std::ldexp(1.0, 54) + 4},
      {"&O" + std::string(65, '7'), std::ldexp(1.0, 195)},
      {"&B1" + std::string(53, '0') + "1", std::ldexp(1.0, 54)},
      {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
      {"1e-320", 1e-320},
      // Beyond a double: infinity or zero of the sign.
      {"1e999", kInf},
      {"-1d400", -kInf},
      {"1e-999", 0.0},
      {"-1e-999", -0.0},
      {"9" + std::string(60, '9') + "e300", kInf},
      // Words are no number, also those that std::from_chars and strtod
      // take for infinities and NaNs, and those the writer writes for them.
      {"inf", 0.0},
      {"-INF", 0.0},
      {"Infinity", 0.0},
      {"infinity", 0.0},
      {" nan", 0.0},
      {"-nan", 0.0},
      {"-nan(123)", 0.0},
      {"nancy", 0.0},
      {"Info", 0.0},
      {"+inf", 0.0},
      {"inf.5", 0.0},
      {"nan1e5", 0.0},
      {"e5", 0.0},
      {".e5", 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_PRED2(sameBitsAnyNaN, kestrum::READNUMBER(c.text), c.value) << quoted(c.text);
    const std::vector<Vertex> records = kestrum::shape_file::parseRecords(c.text + ",0");
    ASSERT_FALSE(records.empty()) << quoted(c.text);
    EXPECT_PRED2(sameBitsAnyNaN, records[0].x, c.value) << quoted(c.text);
  }
}

TEST(ShapeFileReader, NumbersIntoColourAndFlagTable) {
  constexpr uint32_t kMax = 0xFFFFFFFFu;
  const struct {
    std::string text;
    uint32_t word;
  } cases[] = {
      {"4294901760", 0xFFFF0000u},
      {"0", 0},
      {"+7", 7},
      {"007", 7},  // decimal, not octal
      {"12abc", 12},
      // Minus negates modulo 2^32; too large gives the largest word.
      {"-1", kMax},
      {"-2147483648", 0x80000000u},
      {"2147483648", 0x80000000u},
      {"-4294967295", 1},
      {"4294967295", kMax},
      {"4294967296", kMax},
      {"-4294967296", kMax},
      {"99999999999999999999999", kMax},
      // Other bases.
      {"&HFFFFFFFF", kMax},
      {"&hffff0000", 0xFFFF0000u},
      {"&H100000000", kMax},
      {"&O37777777777", kMax},
      {"&O40000000000", kMax},
      {"&B" + std::string(32, '1'), kMax},
      {"&B" + std::string(31, '1'), 0x7FFFFFFFu},
      {"&17", 15},
      // Fractions: nearest whole number, halves away from zero, low 32 bits.
      {"1.6", 2},
      {"1.4", 1},
      {"1.5", 2},
      {"2.5", 3},
      {"0.49", 0},
      {"-0.4", 0},
      {"-0.5", kMax},
      {"-1.2", kMax},
      {"-1.6", kMax - 1},
      {"1.5d1", 15},
      {"1e10", 1410065408u},
      {"4294967296.0", 0},
      {"4294967297.4", 1},
      {"-4294967297.0", kMax},
      {"1e300", 0},
      // No number.
      {"", 0},
      {"abc", 0},
      {"--1", 0},
      {"0x10", 0},
      {"&H", 0},
      {"1e999", 0},
      {"nan", 0},
      {"inf", 0},
      {"-inf", 0},
  };
  for (const auto& c : cases) {
    const std::vector<Vertex> records = kestrum::shape_file::parseRecords("0,0," + c.text + "," + c.text);
    ASSERT_EQ(records.size(), 1u) << quoted(c.text);
    EXPECT_EQ(records[0].colour, c.word) << quoted(c.text);
    EXPECT_EQ(records[0].penUp, static_cast<int32_t>(c.word)) << quoted(c.text);
  }
}

TEST(ShapeFileReader, StreamingInPiecesReadsWhatTheWholeBufferHolds) {
  // Files larger than the reader's buffer, with items, blank runs and line
  // end runs falling across every kind of piece boundary.
  const std::string saved = formatted(randomVertices(5000, 0x5EED0005, false));
  const std::string blanks(100000, ' ');
  std::string lineEnds;
  for (int i = 0; i < 40000; ++i) lineEnds += "\r\n";
  const std::string cases[] = {
      saved,
      saved + lineEnds + blanks,
      "1" + blanks + ",2" + blanks + "\t\r\n3 4" + lineEnds,
      "1,2\r\n" + lineEnds + "5,6,7,8\r" + saved,
      std::string(200001, '7'),
  };
  for (const std::string& bytes : cases) {
    const std::vector<double> whole = numbersOf(kestrum::shape_file::parseRecords(bytes));
    ASSERT_FALSE(whole.empty());
    for (size_t piece : {size_t{1}, size_t{3}, size_t{67}, size_t{68}, size_t{4093}, size_t{1} << 20}) {
      bool ok = false;
      const std::vector<double> pieces = numbersOf(streamed(bytes, piece, &ok));
      EXPECT_TRUE(ok);
      EXPECT_TRUE(pieces == whole) << "pieces of " << piece << " from " << quoted(bytes.substr(0, 40));
    }
  }
  // A read error is reported, after whatever was read before it.
  bool ok = true;
  const std::vector<Vertex> partial = streamed("1,2,3,4\r\n5,6,7,8\r\n", 10, &ok, true);
  EXPECT_FALSE(ok);
  EXPECT_EQ(numbersOf(partial), (std::vector<double>{1, 2, 3, 4, 5, 0, 0, 0}));
}

// ---- Round trips ----------------------------------------------------------------

TEST(ShapeFileRoundTrip, ReadingWhatWasWrittenGivesThePrintedValues) {
  // 16 digits do not hold every double: what comes back is the double
  // nearest to printf's text, which strtod finds.
  std::vector<Vertex> vertices = randomVertices(50000, 0x5EED0003, false);
  vertices.emplace_back(-0.0, 0.0, 5, -3);
  const std::string text = formatted(vertices);
  const std::vector<Vertex> records = kestrum::shape_file::parseRecords(text);
  ASSERT_EQ(records.size(), vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    const Vertex& v = vertices[i];
    const Vertex& r = records[i];
    const double x = readBackOracle(writtenDouble(v.x));
    const double y = readBackOracle(writtenDouble(v.y));
    ASSERT_PRED2(sameBitsAnyNaN, r.x, x) << i << ": " << describe(v.x);
    ASSERT_PRED2(sameBitsAnyNaN, r.y, y) << i << ": " << describe(v.y);
    ASSERT_EQ(r.colour, v.colour) << i;
    ASSERT_EQ(r.penUp, v.colour == 0 ? 1 : v.penUp) << i;
  }
  // Written again they need not give the same bytes: 16 digits do not
  // always lead back to the same text (1e+049 reads as the double nearest
  // to 1e49, which prints as 9.999999999999999e+048).
  EXPECT_EQ(printfDouble(kestrum::READNUMBER("1e+049")), " 9.999999999999999e+048");
}

TEST_F(ShapeFilesTest, SavedShapeLoadsBackThroughFiles) {
  Polygon shape = shapeOf(randomVertices(20000, 0x5EED0004, true));
  ASSERT_TRUE(kestrum::SAVE_POLYGON(path("round.txt"), shape));
  Polygon loaded = shapeOf({Vertex(1, 1, 1, 1)});
  ASSERT_TRUE(kestrum::LOAD_POLYGON(path("round.txt"), loaded));
  ASSERT_EQ(loaded.vertexCount, shape.vertexCount);
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    const Vertex& v = shape.vertices[i];
    const Vertex& r = loaded.vertices[i];
    // Bit for bit: at angle 0 loading keeps a zero's sign.
    ASSERT_PRED2(sameBitsAnyNaN, r.x, readBackOracle(writtenDouble(v.x))) << i << ": " << describe(v.x);
    ASSERT_PRED2(sameBitsAnyNaN, r.y, readBackOracle(writtenDouble(v.y))) << i << ": " << describe(v.y);
    ASSERT_EQ(r.colour, v.colour) << i;
    ASSERT_EQ(r.penUp, v.penUp) << i;  // colourless vertices were given flag 1 by the save
  }
  ASSERT_TRUE(kestrum::SAVE_POLYGON(path("again.txt"), loaded));
  EXPECT_TRUE(readFile("again.txt") ==
              printfFile(std::vector<Vertex>(loaded.vertices, loaded.vertices + loaded.vertexCount)));
}

}  // namespace

namespace {

// ---- In memory --------------------------------------------------------------------

TEST_F(ShapeFilesTest, WritePolygonGivesTheSavedBytesAndReadPolygonTheLoadedShape) {
  Polygon shape = shapeOf(randomVertices(3000, 0x5EED000C, false));
  Polygon saved = shapeOf(std::vector<Vertex>(shape.vertices, shape.vertices + shape.vertexCount));
  const std::string text = kestrum::WRITEPOLYGON(shape);
  ASSERT_TRUE(kestrum::SAVE_POLYGON(path("saved.txt"), saved));
  EXPECT_TRUE(text == readFile("saved.txt"));
  // Both set the pen-up flags of colourless vertices in the shape.
  EXPECT_TRUE(std::memcmp(shape.vertices, saved.vertices, sizeof(Vertex) * shape.vertexCount) == 0);

  Polygon fromText = shapeOf(kTwoVertices), fromFile = shapeOf(kTwoVertices);
  ASSERT_TRUE(kestrum::READPOLYGON(text, fromText));
  ASSERT_TRUE(kestrum::LOAD_POLYGON(path("saved.txt"), fromFile));
  EXPECT_EQ(fromText.vertexCount, shape.vertexCount);
  EXPECT_TRUE(std::memcmp(fromText.vertices, fromFile.vertices, sizeof(Vertex) * shape.vertexCount) == 0);
  // A canonical text comes back byte for byte.
  const std::string canonical = kestrum::WRITEPOLYGON(fromText);
  Polygon again;
  ASSERT_TRUE(kestrum::READPOLYGON(canonical, again));
  EXPECT_TRUE(kestrum::WRITEPOLYGON(again) == canonical);

  Polygon empty;
  EXPECT_EQ(kestrum::WRITEPOLYGON(empty), "");
  ASSERT_TRUE(kestrum::READPOLYGON("", again));
  EXPECT_EQ(again.vertexCount, 0);
}

TEST(ShapeFileMemory, ReadPolygonWithoutMemoryLeavesTheShape) {
  const std::string text = formatted(randomVertices(20000, 0x5EED000D, true));
  Polygon shape = shapeOf(kTwoVertices);
  const std::vector<double> before = numbersOf(shape);
  {
    allocation_probe::FailingFrom failing(200 * 1024);
    EXPECT_FALSE(kestrum::READPOLYGON(text, shape));
  }
  EXPECT_EQ(numbersOf(shape), before);
}

}  // namespace
