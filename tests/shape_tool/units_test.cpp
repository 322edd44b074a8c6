// The shape tool's pieces in the process: option values, the facts of a
// shape, and the exports of shapes the reader cannot make (non-finite
// coordinates).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "export_json.h"
#include "export_svg.h"
#include "output.h"
#include "render_options.h"
#include "shape_info.h"
#include "shape_render.h"
#include "tool_error.h"

namespace {

using namespace vexlo_shape;

// A size is two plain decimal numbers from 1 to 16384 joined by x or X. Leading zeros are fine,
// but signs, spaces and fractions are refused.
TEST(RenderOptionValues, Size) {
  struct Case {
    const char* text;
    bool ok;
    int width, height;
  };
  // 4294967297 is 2^32 + 1, which would wrap to an acceptable 1 if the digits were gathered in 32
  // bits without an overflow check.
  const Case cases[] = {
      {"640x480", true, 640, 480}, {"1x1", true, 1, 1},          {"16384X16384", true, 16384, 16384},
      {"007x08", true, 7, 8},      {"16385x1", false, 0, 0},     {"1x16385", false, 0, 0},
      {"0x5", false, 0, 0},        {"5x0", false, 0, 0},         {"-1x5", false, 0, 0},
      {"+5x5", false, 0, 0},       {"5x", false, 0, 0},          {"x5", false, 0, 0},
      {"5*5", false, 0, 0},        {"5x5x5", false, 0, 0},       {"", false, 0, 0},
      {"4294967297x1", false, 0, 0}, {"5.0x5", false, 0, 0},     {" 5x5", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RenderOptions options;
    if (c.ok) {
      ASSERT_NO_THROW(parseSize(c.text, options));
      EXPECT_EQ(options.width, c.width);
      EXPECT_EQ(options.height, c.height);
    } else {
      // Caught by hand rather than with EXPECT_THROW, because the exit status the error carries is
      // checked too.
      try {
        parseSize(c.text, options);
        ADD_FAILURE() << "accepted";
      } catch (const ToolError& e) {
        EXPECT_EQ(e.exitStatus, kExitUsage);
      }
      // A refused size must leave the width at its default. With "5x0", storing the 5 before the
      // height is checked would show here.
      EXPECT_EQ(options.width, 640);
    }
  }
}

TEST(RenderOptionValues, OriginBackgroundAndColour) {
  RenderOptions options;
  parseOrigin("-12.5,1e3", options);
  EXPECT_EQ(options.originX, -12.5);
  EXPECT_EQ(options.originY, 1000);
  EXPECT_TRUE(options.originGiven);
  // These reuse the options already filled above. "inf,0" is refused although the C library's
  // number parsing reads inf, so an origin has to be finite.
  for (const char* bad : {"", "1", "1,", ",1", "1,2,3", "inf,0", "a,b"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parseOrigin(bad, options), ToolError);
  }
  EXPECT_EQ(parseBackground("black"), 0xFF000000u);
  EXPECT_EQ(parseBackground("white"), 0xFFFFFFFFu);
  EXPECT_EQ(parseBackground("a0B1c2"), 0xFFA0B1C2u);
  // Names are case-sensitive, hex digits are not. "-12345" and "0x1234" have the right length of
  // six, so a length check followed by strtoul would let them through.
  for (const char* bad : {"", "Black", "fff", "1234567", "-12345", "gggggg", "0x1234"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parseBackground(bad), ToolError);
  }
}

// DEL (0x7f) passes through raw while 0x01 is escaped. The last case splits its literal because
// the hex escape would otherwise take the following "a" as another digit.
TEST(ShapeFacts, JsonStringsOfAnyBytes) {
  // Well-formed UTF-8 passes through; each byte of a malformed sequence
  // (overlong, surrogate, above U+10FFFF, cut short, a stray continuation)
  // becomes one replacement character, and what follows it is read anew.
  const std::pair<std::string, std::string> cases[] = {
      {"plain \"q\" \\ \x01\x7f", "\"plain \\\"q\\\" \\\\ \\u0001\x7f\""},
      {"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", "\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf\""},
      {"\xff", "\"\\ufffd\""},
      {"\xc0\x80", "\"\\ufffd\\ufffd\""},
      {"\xe0\x9f\xbf", "\"\\ufffd\\ufffd\\ufffd\""},
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
      {"a\xe2\x82", "\"a\\ufffd\\ufffd\""},
      {"\x80\xc3\xa9", "\"\\ufffd\xc3\xa9\""},
      {"\xe2\x82" "a", "\"\\ufffd\\ufffda\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(jsonString(text), json);
}

TEST(ShapeFacts, StrokesClosureAndColoursOfALongShape) {
  // Many vertices, colours alternating in runs: the set of distinct colours
  // keeps first-use order however often a colour comes back.
  std::vector<kestrum::Vertex> run;
  // Fills a 100 by 100 grid, x and y each from 0 to 99. The colour changes every seven vertices (i
  // = 0 to 6 gives 0, 7 to 13 gives 1), and the pen lifts at i = 0, 1000, ... 9000, hence ten
  // strokes.
  for (int i = 0; i < 10000; ++i)
    run.emplace_back(i % 100, i / 100, 0xFF000000u | static_cast<uint32_t>(i / 7 % 3), i % 1000 == 0);
  // Returns to (0, 0) with the pen down. The last stroke began at i = 9000, at (0, 90), so the
  // shape counts as closed by its very first vertex, not by that stroke's start. Colour 5 has zero
  // alpha and is still listed.
  run.emplace_back(0, 0, 5, 0);
  kestrum::Polygon shape;
  kestrum::ADDVERTICES(shape, run.data(), static_cast<int32_t>(run.size()), 1);
  const ShapeInfo info = describeShape(shape);
  EXPECT_EQ(info.vertices, 10001);
  EXPECT_EQ(info.strokes, 10);
  EXPECT_EQ(info.penUps, 10);
  EXPECT_TRUE(info.closed);
  EXPECT_EQ(info.colours, (std::vector<uint32_t>{0xFF000000, 0xFF000001, 0xFF000002, 5}));
  EXPECT_EQ(info.maxX, 99);
  EXPECT_EQ(info.maxY, 99);
}

// What an export writes, through a real file descriptor.
template <typename Export>
std::string exported(const kestrum::Polygon& shape, Export exportTo) {
  std::FILE* file = std::tmpfile();
  {
    // The sink only borrows the descriptor: the file is read after the sink is gone, and fclose
    // closes it.
    OutputSink sink(fileno(file));
    exportTo(shape, sink);
    EXPECT_TRUE(sink.flush());
  }
  std::string text;
  // The descriptor and the FILE share one file offset, which the export leaves at the end. Without
  // the rewind the read would find nothing.
  std::rewind(file);
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  std::fclose(file);
  return text;
}

TEST(ShapeExports, NonFiniteCoordinates) {
  kestrum::Polygon shape;
  kestrum::ADDVERTEX(shape, 0, 0, 0xFFFFFFFF, 1, 1);
  kestrum::ADDVERTEX(shape, 10, 0, 0xFFFFFFFF, 0, 1);
  kestrum::ADDVERTEX(shape, INFINITY, 5, 0xFFFFFFFF, 0, 1);
  kestrum::ADDVERTEX(shape, 20, NAN, 0xFFFFFFFF, 0, 1);
  kestrum::ADDVERTEX(shape, 30, 0, 0xFFFFFFFF, 0, 1);
  kestrum::ADDVERTEX(shape, 40, 0, 0xFFFFFFFF, 0, 1);
  const std::string json = exported(shape, exportJson);
  // JSON has no infinity or NaN, so just the bad coordinate becomes null and its finite partner is
  // kept.
  EXPECT_NE(json.find("{\"x\": null, \"y\": 5,"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"x\": 20, \"y\": null,"), std::string::npos) << json;
  const std::string svg = exported(shape, exportSvg);
  // The segments touching the non-finite vertices go; the rest stays.
  EXPECT_NE(svg.find("points=\"0,0 10,0\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("points=\"30,0 40,0\""), std::string::npos) << svg;
  EXPECT_EQ(svg.find("inf"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("nan"), std::string::npos) << svg;
  // The finite vertices span x from 0 to 40 at y = 0. Two units are added on each side, giving 40
  // + 4 = 44 wide and 0 + 4 = 4 high.
  EXPECT_NE(svg.find("viewBox=\"-2 -2 44 4\""), std::string::npos) << svg;
}

TEST(ShapeView, FitIgnoresNonFiniteVerticesAndKeepsADegenerateShape) {
  RenderOptions options;
  options.fit = true;
  kestrum::Polygon point;
  kestrum::ADDVERTEX(point, 7, 9, 0xFFFFFFFF, 0, 1);
  placeForView(point, options);
  EXPECT_EQ(point.scale, 1.0);
  // A single point has no extent to divide by, so the scale stays 1 and the point lands mid-view,
  // counted in pixel centres: (640 - 1) / 2 = 319.5 and (480 - 1) / 2 = 239.5.
  EXPECT_DOUBLE_EQ(point.x + 7, 319.5);
  EXPECT_DOUBLE_EQ(point.y + 9, 239.5);

  kestrum::Polygon line;
  kestrum::ADDVERTEX(line, 0, 0, 0xFFFFFFFF, 0, 1);
  kestrum::ADDVERTEX(line, 0, 10, 0xFFFFFFFF, 0, 1);
  kestrum::ADDVERTEX(line, INFINITY, 10, 0xFFFFFFFF, 0, 1);
  placeForView(line, options);
  // The finite vertices have no width, so the height of 10 alone sets the scale: 431 / 10 = 43.1.
  // Counting the infinite vertex would make the width infinite and spoil the fit.
  EXPECT_DOUBLE_EQ(line.scale, (479 - 48) / 10.0);
}

}  // namespace
