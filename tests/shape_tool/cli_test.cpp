// vexlo-shape as a program: info, export, normalize and import run on real
// files in scratch folders, and the errors it reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "../support/case_names.h"
#include "../support/shape_helpers.h"
#include "json_read.h"
#include "kestrum/kestrum.h"
#include "kestrum/shape_file.h"
#include "svg_import.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using shape_tool_test::freshFolder;
using shape_tool_test::Json;
using shape_tool_test::JsonReader;
using shape_tool_test::runProgram;
using shape_tool_test::slurp;
using shape_tool_test::spit;

// The path comes from the SHAPE_TOOL macro, which has to be defined as a string when this test is
// built. The tests run the built program through it, and call the library directly only to work
// out expected results.
const std::string kTool = SHAPE_TOOL;

// A malformed document is recorded as a failure with its whole text, but the caller still gets
// whatever was read. It cannot stop the test, because the fatal gtest assertions do not compile in
// a function that returns a value.
Json parseJson(const std::string& text) {
  JsonReader reader(text);
  Json j = reader.document();
  EXPECT_TRUE(reader.ok) << text;
  return j;
}

using vexlo_test::sameBits;

// ---------------------------------------------------------------------------
// info

struct InfoCase {
  const char* name;
  std::string file;
  // A stroke starts at the first vertex, whatever its flag, and at each later pen-up vertex. Flags
  // 7, -1, 0 therefore make two strokes and two pen-ups, while a lone vertex with flag 0 makes one
  // stroke and no pen-up.
  int vertices, strokes;
  // True when the last vertex has both the x and the y of the first. A single vertex does not
  // count as closed, but two vertices on the same point do.
  bool closed;
  // False for a shape without vertices. The report then has null for its bounds, and the four
  // numbers below are not compared.
  bool hasBounds;
  double minX, minY, maxX, maxY;
  // Each distinct colour once, in order of first use, as eight hex digits with alpha first:
  // 4294901760 is 0xFFFF0000 and is listed as #FFFF0000, and 255 keeps its leading zeros as
  // #000000FF.
  std::vector<std::string> colours;
  int penUps;
};

// The facts of what the editor's reader makes of each file, incomplete
// records and words included: read with --lenient.
TEST(ShapeInfo, KnownShapes) {
  // In the row for incomplete records, "1.5,2.5,3" still makes a vertex: x 1.5, y 2.5, colour 3,
  // and the missing flag reads as 0. In the hex row "nan" is not a number to the reader, so y
  // becomes 0.
  const InfoCase cases[] = {
      {"empty", "", 0, 0, false, false, 0, 0, 0, 0, {}, 0},
      {"blank lines only", "\r\n\r\n  \r\n", 0, 0, false, false, 0, 0, 0, 0, {}, 0},
      {"one vertex", "5,-6,4294901760,0", 1, 1, false, true, 5, -6, 5, -6, {"#FFFF0000"}, 0},
      {"closed triangle, pen-up start",
       "0,0,0,1,10,0,4294967295,0,0,10,4294967295,0,0,0,4294967295,0", 4, 1, true, true, 0, 0, 10, 10,
       {"#00000000", "#FFFFFFFF"}, 1},
      {"last on the first in x only", "1,2,255,0,7,3,255,0,1,9,255,0", 3, 1, false, true, 1, 2, 7, 9, {"#000000FF"}, 0},
      {"three strokes, colours in first-use order",
       "0,0,4278190335,1,1,1,4278190335,0,2,2,4294901760,1,3,3,4278190335,0,4,4,4294901760,1,5,-5,4278255360,0",
       6, 3, false, true, 0, -5, 5, 4, {"#FF0000FF", "#FFFF0000", "#FF00FF00"}, 3},
      {"flags other than 1 count as pen-up", "0,0,1,7,1,0,1,-1,2,0,1,0", 3, 2, false, true, 0, 0, 2, 0, {"#00000001"},
       2},
      {"incomplete last record", "1.5,2.5,3", 1, 1, false, true, 1.5, 2.5, 1.5, 2.5, {"#00000003"}, 0},
      {"hex and octal colours, words as 0", "&HFF00FF00\r\nnan\r\n&HFFFFFFFF\r\n0\r\n", 1, 1, false, true,
       4278255360.0, 0, 4278255360.0, 0, {"#FFFFFFFF"}, 0},
      {"two vertices, one point", "3,4,1,0,3,4,2,0", 2, 1, true, true, 3, 4, 3, 4, {"#00000001", "#00000002"}, 0},
  };
  const fs::path dir = freshFolder("info");
  std::vector<std::string> args = {"info", "--json", "--lenient"};
  // All the files go into a single run, so the test also covers a report on many files. The
  // results must come back in argument order, since the loop below pairs files[i] with cases[i].
  for (size_t i = 0; i < std::size(cases); ++i) {
    spit(dir / ("s" + std::to_string(i) + ".txt"), cases[i].file);
    args.push_back("s" + std::to_string(i) + ".txt");
  }
  const auto run = runProgram(kTool, args, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Json doc = parseJson(run.out);
  // Fatal on a mismatch, because the loop below indexes the items by case number.
  ASSERT_EQ(doc["files"].items.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const InfoCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const Json& f = doc["files"].items[i];
    EXPECT_EQ(f["file"].text, "s" + std::to_string(i) + ".txt");
    EXPECT_EQ(f["vertices"].value, c.vertices);
    EXPECT_EQ(f["strokes"].value, c.strokes);
    EXPECT_EQ(f["closed"].flag, c.closed);
    EXPECT_EQ(f["penUps"].value, c.penUps);
    // The kind is checked before the fields are read, so an empty shape has to give a JSON null
    // and not an object of zeros.
    ASSERT_EQ(f["bounds"].kind, c.hasBounds ? Json::object : Json::null);
    if (c.hasBounds) {
      EXPECT_EQ(f["bounds"]["minX"].value, c.minX);
      EXPECT_EQ(f["bounds"]["minY"].value, c.minY);
      EXPECT_EQ(f["bounds"]["maxX"].value, c.maxX);
      EXPECT_EQ(f["bounds"]["maxY"].value, c.maxY);
    }
    std::vector<std::string> colours;
    for (const Json& col : f["colours"].items) colours.push_back(col.text);
    EXPECT_EQ(colours, c.colours);
  }
}

// The shape is (0,0), (10,0), (0,10.5) and back to the start, so its area is 10 * 10.5 / 2 = 52.5.
// The turn from the x axis towards positive y is called clockwise, which holds when y grows
// downwards as on a screen. White is used by two vertices but listed once.
TEST(ShapeInfo, PlainTextReport) {
  const fs::path dir = freshFolder("info-text");
  spit(dir / "tri.txt", "0,0,0,1,10,0,4294967295,0,0,10.5,2164195328,0,0,0,4294967295,0");
  // The last argument names the file fed to standard input, which "-" stands for. The same shape
  // is thus read by name and from input, and the two blocks must differ only in their heading.
  const auto run = runProgram(kTool, {"info", "tri.txt", "-"}, dir, (dir / "tri.txt").string());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string block =
      "  vertices: 4\n  strokes: 1\n  closed: yes\n  bounds: x 0 to 10, y 0 to 10.5\n"
      "  colours: #00000000 #FFFFFFFF #80FF0000\n  pen-up vertices: 1\n"
      "  stroke 1: closed, simple, area 52.5, clockwise\n";
  EXPECT_EQ(run.out, "tri.txt:\n" + block + "-:\n" + block);
}

// Asked to be lenient, the tool reads any bytes as the editor loads them.
TEST(ShapeInfo, BinaryGarbageIsReadLikeAnyShapeFileWhenLenient) {
  // The bytes come from a fixed seed, so each run of the test sees the same garbage. The library
  // reads the same bytes in this process, and its vertex count is what the tool must report.
  const fs::path dir = freshFolder("info-garbage");
  std::string bytes;
  uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    // The unsigned product wraps modulo 2^32 by definition. The byte is taken from bit 16 upwards
    // because the lowest bits of such a generator repeat after very few steps.
    x = x * 1103515245 + 12345;
    bytes += static_cast<char>(x >> 16);
  }
  spit(dir / "garbage.bin", bytes);
  kestrum::Polygon expected;
  ASSERT_TRUE(kestrum::READPOLYGON(bytes, expected));
  const auto run = runProgram(kTool, {"info", "--json", "--lenient", "garbage.bin"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(parseJson(run.out)["files"].items.at(0)["vertices"].value, expected.vertexCount);
}

TEST(ShapeInfo, MemoryStaysWithinASmallMultipleOfTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  // The skip leaves the test here, and the measurement is not even compiled in such a build.
  GTEST_SKIP() << "AddressSanitizer's shadow memory hides the program's own";
#else
  // 300,000 vertices, about 16 MB: the file, the reader's records and the
  // shape's array at once are about twice the file (36 MB measured). An
  // export that held its 25 MB of JSON whole would exceed the bound.
  std::vector<kestrum::Vertex> run;
  // The divisions give y long fractions, which makes the text of each vertex long. Every hundredth
  // vertex is a pen-up, so the shape has 3,000 strokes rather than a single huge one.
  for (int i = 0; i < 300000; ++i) run.emplace_back(i * 0.001 - 123.456789, 1000.0 / (i + 3), 0xFF00FF00u, i % 100 == 0);
  kestrum::Polygon shape;
  kestrum::ADDVERTICES(shape, run.data(), static_cast<int32_t>(run.size()), 1);
  const fs::path dir = freshFolder("info-memory");
  const std::string bytes = kestrum::WRITEPOLYGON(shape);
  spit(dir / "big.txt", bytes);
  const auto info = runProgram(kTool, {"info", "big.txt"}, dir);
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("vertices: 300000"), std::string::npos);
  const long fileKb = static_cast<long>(bytes.size() / 1024);
  // The limit is two and a half times the file plus 8 MB for the program itself. For a 16 MB file
  // that is 40 + 8 = 48 MB, which leaves room above the 36 MB measured but not for another 25 MB.
  // Multiplying by 5 before halving keeps the integer division from losing the half.
  EXPECT_LT(info.maxRssKb, 5 * fileKb / 2 + 8 * 1024) << "file " << fileKb << " KB";
  const auto json = runProgram(kTool, {"export", "big.txt", "--to", "json", "-o", "big.json"}, dir);
  ASSERT_EQ(json.status, 0) << json.err;
  // The JSON must be larger than the input, or the memory limit on the next line would say little
  // about how the output is written.
  EXPECT_GT(fs::file_size(dir / "big.json"), bytes.size());  // the output streams out, never held whole
  EXPECT_LT(json.maxRssKb, 5 * fileKb / 2 + 8 * 1024);
#endif
}

// ---------------------------------------------------------------------------
// export --to json

TEST(ShapeExportJson, NumbersReadBackToTheSameDoubles) {
  // Awkward values: 16-digit fractions, the smallest subnormal, -0, large
  // exponents, a number too large for a double (the reader's infinity is
  // written as null), hex and fraction flags.
  const std::string file =
      " 0.1\r\n-0.3333333333333333\r\n4294967295\r\n 0\r\n"
      "4.940656458412465e-324\r\n-0\r\n0\r\n 1\r\n"
      "1.797693134862316e+308\r\n123456789.0123457\r\n&H80FF00FF\r\n 5\r\n"
      "1e999\r\n-2.5e-200\r\n16777215\r\n 0\r\n"
      "7,8,2.6,0.4\r\n";
  kestrum::Polygon expected;
  ASSERT_TRUE(kestrum::READPOLYGON(file, expected));
  // Guards the test data: the text holds 20 words, four to a vertex, split by line ends in the
  // first four records and by commas in the last. A different count would mean the values below
  // are no longer the intended ones.
  ASSERT_EQ(expected.vertexCount, 5);

  const fs::path dir = freshFolder("export-json");
  spit(dir / "shape.txt", file);
  const auto run = runProgram(kTool, {"export", "shape.txt", "--to", "json"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const Json doc = parseJson(run.out);
  const auto& vertices = doc["vertices"].items;
  ASSERT_EQ(static_cast<int>(vertices.size()), expected.vertexCount);
  for (int i = 0; i < expected.vertexCount; ++i) {
    SCOPED_TRACE(i);
    const kestrum::Vertex& v = expected.vertices[i];
    const Json& j = vertices[i];
    for (auto [field, value] : {std::pair{"x", v.x}, std::pair{"y", v.y}}) {
      // JSON has no way to write infinity, so a coordinate that is not finite is expected as null.
      // The 1e999 in the data takes this branch.
      if (std::isfinite(value)) {
        ASSERT_EQ(j[field].kind, Json::number);
        // The bits are compared because == would accept 0 for -0, and a lost sign is one of the
        // things looked for here.
        EXPECT_TRUE(sameBits(j[field].value, value)) << field << " " << j[field].value << " vs " << value;
      } else {
        EXPECT_EQ(j[field].kind, Json::null);
      }
    }
    char colour[16];
    std::snprintf(colour, sizeof colour, "#%08X", v.colour);
    EXPECT_EQ(j["colour"].text, colour);
    // The export reduces the flag to 0 or 1: the record with flag 5 must come out as 1.
    EXPECT_EQ(j["penUp"].value, v.penUp != 0 ? 1 : 0);
  }
}

// An empty file is a valid shape without vertices, so the run succeeds and still writes a complete
// JSON document. With -o nothing may go to standard output.
TEST(ShapeExportJson, EmptyShapeAndOutputFile) {
  const fs::path dir = freshFolder("export-json-empty");
  spit(dir / "empty.txt", "");
  const auto run = runProgram(kTool, {"export", "empty.txt", "--to", "json", "-o", "out.json"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(parseJson(slurp(dir / "out.json"))["vertices"].items.empty());
}

// ---------------------------------------------------------------------------
// export --to svg: the structure (what it looks like drawn is in render_test)

struct SvgCase {
  // Also becomes the test's name and part of its folder's name, so it must be unique among the
  // rows.
  const char* name;
  const char* file;
  std::vector<std::string> polylines;  // the points attribute of each
  std::vector<std::string> dots;       // cx,cy of each
};

// googletest finds this by argument lookup and uses it when it prints a parameter. Without it a
// failing row would be shown as a dump of the struct's bytes.
void PrintTo(const SvgCase& c, std::ostream* os) { *os << c.name; }

// A segment takes the colour of the vertex it ends at. In the colour change row the vertices at x
// 1 and 2 are red and the one at 3 is blue, so the red line runs from 0 to 2 and the blue one
// starts again at 2. A pen-up vertex with no segment after it has no line to belong to and becomes
// a dot.
const SvgCase kSvgCases[] = {
    {"one vertex", "1,2,4294967295,0", {}, {"1,2"}},
    {"one colour", "0,0,4294901760,1,10,0,4294901760,0,10,10,4294901760,0", {"0,0 10,0 10,10"}, {}},
    {"colour change continues from the shared vertex", "0,0,1,1,1,0,4294901760,0,2,0,4294901760,0,3,0,4278190335,0",
     {"0,0 1,0 2,0", "2,0 3,0"}, {}},
    {"pen-up starts a new stroke", "0,0,4294967295,1,1,1,4294967295,0,5,5,4294967295,1,6,6,4294967295,0",
     {"0,0 1,1", "5,5 6,6"}, {}},
    {"lone pen-ups are dots", "0,0,4294967295,1,1,1,4294967295,1,2,2,4294967295,0,3.5,-4.25,4294967295,1",
     {"1,1 2,2"}, {"0,0", "3.5,-4.25"}},
    {"shortest round-trip numbers", "0.1,0.3333333333333333,1,1,1e-300,2,4294967295,0", {"0.1,0.3333333333333333 1e-300,2"},
     {}},
};

class ShapeExportSvgRuns : public ::testing::TestWithParam<SvgCase> {};

TEST_P(ShapeExportSvgRuns, OnePolylinePerColourRunAndDotsForLonePenUps) {
  const SvgCase& c = GetParam();
  // A folder of its own: the rows may run at the same time.
  const fs::path dir = freshFolder("export-svg-" + vexlo_test::caseName(c.name));
  spit(dir / "shape.txt", c.file);
  const auto run = runProgram(kTool, {"export", "shape.txt", "--to", "svg"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> polylines, dots;
  // The patterns depend on the layout of the output: points must follow a space inside the
  // polyline tag, and cx must come first in the circle with cy right after it. A change in
  // attribute order makes the lists come up empty or short even if the drawing is the same.
  const std::regex polyline("<polyline[^>]* points=\"([^\"]*)\""), circle("<circle cx=\"([^\"]*)\" cy=\"([^\"]*)\"");
  for (std::sregex_iterator it(run.out.begin(), run.out.end(), polyline), end; it != end; ++it)
    polylines.push_back((*it)[1]);
  // Dots are gathered apart from the lines, so the order between a dot and a line in the file is
  // not checked.
  for (std::sregex_iterator it(run.out.begin(), run.out.end(), circle), end; it != end; ++it)
    dots.push_back((*it)[1].str() + "," + (*it)[2].str());
  EXPECT_EQ(polylines, c.polylines);
  EXPECT_EQ(dots, c.dots);
  EXPECT_NE(run.out.find("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox="), std::string::npos);
}

// googletest accepts only letters, digits and underscores in these names and needs them to differ,
// while the rows are named in plain words. The same function names each row's folder.
INSTANTIATE_TEST_SUITE_P(ShapeExportSvg, ShapeExportSvgRuns, ::testing::ValuesIn(kSvgCases),
                         [](const auto& info) { return vexlo_test::caseName(info.param.name); });

// SVG has no alpha in a six-digit colour, so it goes into stroke-opacity: 0x80 is 128 / 255 =
// 0.5019607843137255. The opaque green run must have no such attribute, which the second search
// shows by expecting points straight after stroke.
TEST(ShapeExportSvg, ColourAndAlphaOfEachRun) {
  const fs::path dir = freshFolder("export-svg-colour");
  spit(dir / "shape.txt", "0,0,0,1,1,0,2164195328,0,2,0,4278255360,0");
  const auto run = runProgram(kTool, {"export", "shape.txt", "--to", "svg"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("stroke=\"#FF0000\" stroke-opacity=\"0.5019607843137255\" points=\"0,0 1,0\""),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("stroke=\"#00FF00\" points=\"1,0 2,0\""), std::string::npos) << run.out;
}

// A drawn segment: where it starts and ends, exactly, and its colour.
struct Segment {
  double x0, y0, x1, y1;
  uint32_t colour;
  // Coordinates are compared by their bits, so a difference in the last digit or in the sign of a
  // zero makes two segments unequal.
  bool operator==(const Segment& o) const {
    return sameBits(x0, o.x0) && sameBits(y0, o.y0) && sameBits(x1, o.x1) && sameBits(y1, o.y1) &&
           colour == o.colour;
  }
};

// Lists each pair of neighbours whose second vertex is not a pen-up, with that second vertex's
// colour. Take A, B red, C blue: the segments are AB red and BC blue. Import returns A, B red, a
// pen-up copy of B, C blue; the step onto the copy draws nothing, so the segments stay the same.
// Fewer than two vertices give an empty list.
std::vector<Segment> drawnSegments(const kestrum::Polygon& shape) {
  std::vector<Segment> out;
  for (int32_t i = 1; i < shape.vertexCount; ++i) {
    const kestrum::Vertex &a = shape.vertices[i - 1], &b = shape.vertices[i];
    if (b.penUp == 0) out.push_back({a.x, a.y, b.x, b.y, b.colour});
  }
  return out;
}

TEST(ShapeExportSvg, ImportGivesBackTheSameSegments) {
  // Random shapes at full double precision with colour changes inside
  // strokes, every kind of alpha, and pen-up vertices that start strokes.
  // Exported numbers are the shortest text of each double, so the import
  // must find every segment again to the last bit. A colour change inside a
  // stroke becomes a new polyline (which import starts with a pen-up copy of
  // the shared vertex), so the drawn segments are compared, not the lists.
  // Where the shape is one stroke per colour, the lists match as well.
  const fs::path dir = freshFolder("export-svg-round-trip");
  // The fixed seed makes a failure repeatable. The generator's numbers are the same everywhere,
  // but the standard leaves the distribution's method open, so the coordinates can differ between
  // standard libraries.
  std::mt19937_64 random(1215);
  std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
  // Alpha 0 is left out: an SVG stroke of opacity 0 paints nothing, and
  // import leaves out what paints nothing (svg_import_test covers that).
  const uint32_t alphas[] = {0xFF, 0x80, 0x01, 0x02, 0x7F};
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    // True in rounds 0, 3, 6 and 9. Only in these can the vertex lists be compared one to one.
    const bool oneColourPerStroke = round % 3 == 0;
    kestrum::Polygon shape;
    uint32_t colour = 0xFFFFFFFF;
    const int count = 2 + static_cast<int>(random() % 300);
    for (int i = 0; i < count; ++i) {
      // A stroke starts at a pen-up vertex and has at least one segment, so
      // that no pen-up stands alone (those are exported as dots).
      const bool penUp = i == 0 || (i + 1 < count && random() % 17 == 0 && shape.vertices[i - 1].penUp == 0);
      // Each stroke gets a new colour at its start. In the mixed rounds about one in five of the
      // other vertices changes it again, which splits the stroke into several polylines.
      if (penUp || (!oneColourPerStroke && random() % 5 == 0))
        colour = alphas[random() % 5] << 24 | static_cast<uint32_t>(random() & 0xFFFFFF);
      double x = coordinate(random), y = coordinate(random);
      // Scaling by 2^-40 changes only the exponent, so the number keeps its full precision while
      // 1000 becomes about 9e-10.
      if (random() % 10 == 0) x = std::ldexp(x, -40);  // tiny values print with exponents
      const kestrum::Vertex v(x, y, colour, penUp ? 1 : 0);
      kestrum::ADDVERTICES(shape, &v, 1, 1);
    }
    // The file holds what the tool exports: compare with that, since the
    // shape file's own number text may round a double.
    ASSERT_TRUE(kestrum::SAVE_POLYGON((dir / "shape.txt").string(), shape));
    ASSERT_TRUE(kestrum::LOAD_POLYGON((dir / "shape.txt").string(), shape));
    ASSERT_EQ(runProgram(kTool, {"export", "shape.txt", "--to", "svg", "-o", "shape.svg"}, dir).status, 0);
    const auto run = runProgram(kTool, {"import", "shape.svg", "-o", "back.txt"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // An empty error stream means that import had no warning and left no element out, since it
    // reports both there.
    EXPECT_EQ(run.err, "");
    kestrum::Polygon back;
    ASSERT_TRUE(kestrum::LOAD_POLYGON((dir / "back.txt").string(), back));
    // The vectors are equal only with the same length and order, so a lost, doubled or moved
    // segment fails as well as a changed one.
    EXPECT_TRUE(drawnSegments(back) == drawnSegments(shape));
    // With one colour per stroke no shared vertex is repeated, so the counts agree. In the other
    // rounds a stroke's first vertex may also have a colour that no segment uses, and the SVG does
    // not carry it.
    if (oneColourPerStroke) {
      ASSERT_EQ(back.vertexCount, shape.vertexCount);
      for (int32_t i = 0; i < shape.vertexCount; ++i) {
        SCOPED_TRACE(i);
        const kestrum::Vertex &a = shape.vertices[i], &b = back.vertices[i];
        EXPECT_TRUE(sameBits(a.x, b.x) && sameBits(a.y, b.y)) << a.x << "," << a.y << " vs " << b.x << "," << b.y;
        EXPECT_EQ(a.penUp != 0, b.penUp != 0);
        EXPECT_EQ(a.colour, b.colour);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// normalize

// Any bytes, read leniently as the editor reads them, become the editor's
// bytes; those are a shape file by the strict check, and stay as they are.
TEST(ShapeNormalize, GivesTheEditorsBytesAndIsIdempotent) {
  // Binary bytes with a NUL inside: the length comes from the array.
  static const char binary[] = "\x01\xff,\x80garbage\0\r\n3d2,4D-1,-1,9";
  // The inputs cover prefixed numbers in other bases, spaces, tabs and line feeds as separators,
  // an empty file and a NUL byte. The final 1 is taken off the binary size because the array ends
  // with the literal's own terminator, which is not part of the data.
  const std::string inputs[] = {
      "",
      "10,20,4294901760,0",
      "&H10\r\n&O17\r\n&B101\r\n2.6\r\n",
      "1e300 -1e-300 0 0\n0.1\t0.2\t4294967295\t1\n",
      std::string(binary, sizeof binary - 1),
      " 0.1\r\n 30\r\n0\r\n 1\r\n",
  };
  const fs::path dir = freshFolder("normalize");
  int index = 0;
  for (const std::string& input : inputs) {
    SCOPED_TRACE(index);
    const std::string name = "n" + std::to_string(index++) + ".txt";
    spit(dir / name, input);
    kestrum::Polygon shape;
    ASSERT_TRUE(kestrum::READPOLYGON(input, shape));
    // The expected bytes come from the library's reader and writer run on the same input, so this
    // checks that the tool agrees with them and does not pin the number format itself.
    const std::string canonical = kestrum::WRITEPOLYGON(shape);

    const auto once = runProgram(kTool, {"normalize", "--lenient", name}, dir);
    ASSERT_EQ(once.status, 0) << once.err;
    EXPECT_EQ(once.out, canonical);
    spit(dir / "again.txt", once.out);
    // This run has no --lenient, so the first run's output must be accepted as a well-formed file
    // as well as come out unchanged.
    const auto twice = runProgram(kTool, {"normalize", "again.txt"}, dir);
    EXPECT_EQ(twice.status, 0) << twice.err;
    EXPECT_EQ(twice.out, once.out);

    // This has to come last, because it overwrites the input that the first run reads.
    ASSERT_EQ(runProgram(kTool, {"normalize", "--in-place", "--lenient", name}, dir).status, 0);
    EXPECT_EQ(slurp(dir / name), canonical);
  }
}

TEST(ShapeNormalize, StandardInputAndSeveralFiles) {
  const fs::path dir = freshFolder("normalize-many");
  spit(dir / "a.txt", "1,2,3,0");
  spit(dir / "b.txt", "4,5,0,0");
  const auto run = runProgram(kTool, {"normalize", "a.txt", "-"}, dir, (dir / "b.txt").string());
  ASSERT_EQ(run.status, 0) << run.err;
  // The shapes follow each other in argument order with nothing between them. The second one is
  // given as 4,5,0,0 but is expected with flag 1: a vertex with colour 0 and flag 0 is written
  // back as a pen-up.
  EXPECT_EQ(run.out, " 1\r\n 2\r\n3\r\n 0\r\n 4\r\n 5\r\n0\r\n 1\r\n");
}

// ---------------------------------------------------------------------------
// import: the tool saves what the SVG reader gives, as the editor saves it.

TEST(ShapeImport, SavesTheImportedVerticesAndPrintsWarnings) {
  // The documents cover a plain import, an element that SVG does not have, a circle with a
  // negative radius beside a line, and text that is not XML.
  const char* documents[] = {
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
      "<polyline points=\"0,0 50,10 90,90\" stroke=\"#ff0000\" fill=\"none\"/>"
      "<rect x=\"10\" y=\"10\" width=\"20\" height=\"30\" fill=\"#00ff00\"/></svg>",
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M 0 0 C 10 0 10 10 0 10\"/><blink/></svg>",
      ("<svg xmlns=\"http://www.w3.org/2000/svg\"><circle cx=\"5\" cy=\"5\" r=\"-1\"/><line x1=\"0\" y1=\"0\" x2=\"3\" "
       "y2=\"4\"/></svg>"),
      "this is not xml <<<",
  };
  const fs::path dir = freshFolder("import");
  int index = 0;
  for (const char* document : documents) {
    SCOPED_TRACE(document);
    const std::string name = "d" + std::to_string(index++) + ".svg";
    spit(dir / name, document);
    vexlo_shape::SvgImportOptions options;
    options.tolerance = 0.5;
    // Must match the --colour 123456 given to the tool below: six digits stand for an opaque
    // colour, so the alpha is FF. The tolerance has to agree in the same way, or the curve would
    // be split differently.
    options.fallbackColour = 0xFF123456;
    const vexlo_shape::SvgImport expected = vexlo_shape::importSvg(document, options);
    // Removes the result of the previous document. Otherwise the check that a failed import writes
    // no file would find the old one.
    fs::remove(dir / "out.txt");
    const auto run =
        runProgram(kTool, {"import", name, "-o", "out.txt", "--tolerance", "0.5", "--colour", "123456"}, dir);
    std::string warnings;
    for (const std::string& w : expected.warnings) warnings += "vexlo-shape: " + name + ": warning: " + w + "\n";
    // The summary line is expected after the warnings, and only when the import succeeded and left
    // something out.
    if (expected.ok && expected.leftOut > 0)
      warnings += "vexlo-shape: " + name + ": " + std::to_string(expected.drawn) + " elements drawn, " +
                  std::to_string(expected.leftOut) + " that paint nothing left out\n";
    // A failed import still prints the warnings gathered so far, followed by the error as the last
    // line, and exits with 1.
    if (!expected.ok) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, warnings + "vexlo-shape: " + name + ": " + expected.error + "\n");
      EXPECT_FALSE(fs::exists(dir / "out.txt"));
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, warnings);
    kestrum::Polygon shape;
    kestrum::ADDVERTICES(shape, expected.vertices.data(), static_cast<int32_t>(expected.vertices.size()), 1);
    // Byte for byte what the library writes for the same vertices, so the file also has the
    // editor's number layout and line ends.
    EXPECT_EQ(slurp(dir / "out.txt"), kestrum::WRITEPOLYGON(shape));
  }
}

// ---------------------------------------------------------------------------
// Errors: one line, the right status, nothing half-written.

TEST(ShapeToolErrors, OneLineAndTheRightStatus) {
  struct Case {
    std::vector<std::string> args;
    // 1 when a file cannot be read or written, 2 when the command line itself is wrong.
    int status;
    std::string messageStart;  // the line starts with this
  };
  // Some rows depend on what is checked first. ok.txt is no SVG document, yet importing it with a
  // bad --colour must give 2 and name the option, so options are judged before the input. The
  // 20-digit height does not fit in 64 bits and must be refused rather than wrapped to a smaller
  // number.
  const Case cases[] = {
      {{"info", "missing.txt"}, 1, "vexlo-shape: missing.txt: "},
      {{"info", "folder"}, 1, "vexlo-shape: folder: "},
      {{"info", "ok.txt", "missing.txt"}, 1, "vexlo-shape: missing.txt: "},
      {{"export", "folder", "--to", "json"}, 1, "vexlo-shape: folder: "},
      {{"render", "ok.txt", "-o", "nowhere/out.png"}, 1, "vexlo-shape: nowhere/out.png: "},
      {{"export", "ok.txt", "--to", "svg", "-o", "folder"}, 1, "vexlo-shape: folder: "},
      {{"import", "missing.svg", "-o", "out.txt"}, 1, "vexlo-shape: missing.svg: "},
      {{"normalize", "missing.txt"}, 1, "vexlo-shape: missing.txt: "},
      {{}, 2, "vexlo-shape: "},
      {{"frobnicate"}, 2, "vexlo-shape: unknown subcommand \"frobnicate\""},
      {{"info"}, 2, "vexlo-shape: "},
      {{"info", "--bogus", "ok.txt"}, 2, "vexlo-shape: "},
      {{"render", "ok.txt"}, 2, "vexlo-shape: "},
      {{"export", "ok.txt"}, 2, "vexlo-shape: "},
      {{"export", "ok.txt", "--to", "xml"}, 2, "vexlo-shape: "},
      {{"render", "ok.txt", "-o", "o.png", "--size", "16385x10"}, 2, "vexlo-shape: --size 16385x10: "},
      {{"render", "ok.txt", "-o", "o.png", "--size", "10x99999999999999999999"}, 2, "vexlo-shape: --size "},
      {{"render", "ok.txt", "-o", "o.png", "--size", "0x10"}, 2, "vexlo-shape: --size 0x10: "},
      {{"render", "ok.txt", "-o", "o.png", "--size", "-5x10"}, 2, "vexlo-shape: --size -5x10: "},
      {{"render", "ok.txt", "-o", "o.png", "--size", "640"}, 2, "vexlo-shape: --size 640: "},
      {{"render", "ok.txt", "-o", "o.png", "--size", "64x4a"}, 2, "vexlo-shape: --size 64x4a: "},
      {{"render", "ok.txt", "-o", "o.png", "--fit", "--scale", "2"}, 2, "vexlo-shape: "},
      {{"render", "ok.txt", "-o", "o.png", "--scale", "0"}, 2, "vexlo-shape: --scale 0: "},
      {{"render", "ok.txt", "-o", "o.png", "--angle", "nan"}, 2, "vexlo-shape: --angle nan: "},
      {{"render", "ok.txt", "-o", "o.png", "--origin", "3"}, 2, "vexlo-shape: --origin 3: "},
      {{"render", "ok.txt", "-o", "o.png", "--background", "pink"}, 2, "vexlo-shape: --background pink: "},
      {{"import", "ok.txt", "-o", "o.txt", "--colour", "12345"}, 2, "vexlo-shape: --colour 12345: "},
      {{"import", "ok.txt", "-o", "o.txt", "--tolerance", "-1"}, 2, "vexlo-shape: --tolerance -1: "},
      {{"normalize", "--in-place", "-"}, 2, "vexlo-shape: -: "},
  };
  const fs::path dir = freshFolder("errors");
  // An existing directory serves both as an input that cannot be read and as an output that cannot
  // be replaced. The directory "nowhere" is deliberately not created.
  fs::create_directory(dir / "folder");
  spit(dir / "ok.txt", "1,2,4294967295,0,30,40,4294967295,0");
  for (const Case& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    const auto run = runProgram(kTool, c.args, dir);
    EXPECT_EQ(run.status, c.status);
    // This matters most for "info ok.txt missing.txt": the first file is readable, but its report
    // must not appear when the second one fails.
    EXPECT_EQ(run.out, "");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(run.err.rfind(c.messageStart, 0), 0u) << run.err;
    // Stops on an empty message, for which size() - 1 in the next check would wrap round to a huge
    // number.
    ASSERT_FALSE(run.err.empty());
    // The first line end must be the last character, which allows exactly one line and requires it
    // to be finished.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    // More than three characters past the prefix, one of them the line end, so the reason has at
    // least three.
    EXPECT_GT(run.err.size(), c.messageStart.size() + 3) << "a reason follows";
  }
  // Nothing was written by the failing runs.
  EXPECT_FALSE(fs::exists(dir / "o.png"));
  EXPECT_FALSE(fs::exists(dir / "o.txt"));
  // The tool must not create the missing folder of an output path.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// The input fails to open while the output already exists, so opening or emptying the output
// before the input has been read would lose the old bytes.
TEST(ShapeToolErrors, AFailedRunLeavesAnOldOutputWhole) {
  const fs::path dir = freshFolder("errors-keep");
  spit(dir / "out.json", "old bytes");
  const auto run = runProgram(kTool, {"export", "missing.txt", "--to", "json", "-o", "out.json"}, dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(slurp(dir / "out.json"), "old bytes");
  // A successful run replaces it, leaving no temporary files beside it.
  spit(dir / "ok.txt", "1,2,3,0");
  ASSERT_EQ(runProgram(kTool, {"export", "ok.txt", "--to", "json", "-o", "out.json"}, dir).status, 0);
  EXPECT_NE(slurp(dir / "out.json"), "old bytes");
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 0;
  // Only ok.txt and out.json may be there. A third file would be a temporary one left behind by
  // either run.
  EXPECT_EQ(files, 2);
}

TEST(ShapeToolUsage, VersionAndHelp) {
  const fs::path dir = freshFolder("usage");
  const auto version = runProgram(kTool, {"--version"}, dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string(PROJECT_VERSION) + "\n");
  // Help must work without the arguments a subcommand otherwise needs: "info" alone exits with 2,
  // but "info --help" exits with 0. The text only has to mention the subcommand's name.
  for (const char* sub : {"info", "render", "export", "normalize", "import"}) {
    SCOPED_TRACE(sub);
    const auto help = runProgram(kTool, {sub, "--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find(sub), std::string::npos);
  }
}

}  // namespace
