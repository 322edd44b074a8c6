// Colour and length values, compressed documents, and placing the result.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "svg_colour.h"
#include "svg_numbers.h"
#include "svg_place.h"
#include "svg_test_support.h"

using namespace svg_test;
using namespace vexlo_shape::svg;

namespace {

TEST(SvgValues, EveryCssColourForm) {
  // CSS writes alpha last while the result holds it first, so #0080ff80 becomes 0x800080FF, and
  // #08f8 doubles each digit to 0x880088FF. Halves round up: 0.5 * 255 = 127.5 gives 0x80.
  // Channels out of range are clamped, so rgb(300, -5, 0) is red, and hues wrap, so -120 is 240,
  // blue.
  const std::vector<std::pair<const char*, uint32_t>> good = {
      {"red", 0xFFFF0000},          {"RebeccaPurple", 0xFF663399},    {"lightgoldenrodyellow", 0xFFFAFAD2},
      {"transparent", 0x00000000},  {"#08f", 0xFF0088FF},             {"#08f8", 0x880088FF},
      {"#0080ff", 0xFF0080FF},      {"#0080ff80", 0x800080FF},        {"rgb(10, 20, 30)", 0xFF0A141E},
      {"rgb(100%, 0%, 50%)", 0xFFFF0080}, {"rgba(10,20,30,0.5)", 0x800A141E}, {"rgba(10 20 30 / 50%)", 0x800A141E},
      {"rgb(300, -5, 0)", 0xFFFF0000}, {"hsl(120, 100%, 25%)", 0xFF008000}, {"hsla(0, 100%, 50%, 0.25)", 0x40FF0000},
      {"hsl(240deg 100% 50%)", 0xFF0000FF}, {"hsl(-120, 100%, 50%)", 0xFF0000FF}, {"  white ", 0xFFFFFFFF},
  };
  for (const auto& [text, expected] : good) {
    SCOPED_TRACE(text);
    // Starts at 1, which no row expects, so a parser that reports success without writing the
    // colour is caught.
    uint32_t argb = 1;
    ASSERT_TRUE(parseColour(text, argb));
    EXPECT_EQ(argb, expected) << std::hex << argb;
  }
  // Wrong digit counts, non-hex digits, too few or too many components, an unknown name and a
  // missing closing bracket must all be refused.
  for (const char* bad : {"#12", "#12345", "#gggggg", "rgb(1,2)", "rgb(1,2,3,4,5)", "hsl(1 2)", "nocolour", "rgb(1,2,3"}) {
    SCOPED_TRACE(bad);
    uint32_t argb = 0;
    EXPECT_FALSE(parseColour(bad, argb));
  }
  // The reference is kept as the bare id, without url( ) or #, and the colour after it is kept
  // apart as the fallback.
  Paint p = parsePaint("url(#g) #ff0000");
  EXPECT_EQ(p.kind, PaintKind::Reference);
  EXPECT_EQ(p.reference, "g");
  EXPECT_EQ(p.fallbackKind, PaintKind::Colour);
  EXPECT_EQ(parsePaint("currentColor").kind, PaintKind::CurrentColour);
}

TEST(SvgValues, LengthsInEveryUnit) {
  LengthContext context;
  // Width and height differ so that a mixed-up axis shows: 50% is 100 along X but 25 along Y. The
  // font size of 10 makes 2em 20, and 2ex 10 at half an em per ex.
  context.viewportWidth = 200;
  context.viewportHeight = 50;
  context.fontSize = 10;
  const struct {
    const char* text;
    Axis axis;
    double expected;
  } cases[] = {
      {"12", Axis::X, 12},        {"12px", Axis::X, 12},     {"1in", Axis::X, 96},   {"2.54cm", Axis::X, 96},
      {"25.4mm", Axis::Y, 96},    {"72pt", Axis::X, 96},     {"6pc", Axis::X, 96},   {"2em", Axis::X, 20},
      {"2ex", Axis::X, 10},       {"50%", Axis::X, 100},     {"50%", Axis::Y, 25},
      {"100%", Axis::Other, 145.77379737113252},  // sqrt((200² + 50²) / 2)
      {"-1.5e1", Axis::X, -15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double v = 0;
    ASSERT_TRUE(parseLength(c.text, context, c.axis, v));
    EXPECT_NEAR(v, c.expected, 1e-9);
  }
  // A blank before the unit is an error, and so is 1e999, which is beyond the range of a double.
  for (const char* bad : {"", "px", "12 px", "12furlongs", "1e999", "%"}) {
    double v = 0;
    EXPECT_FALSE(parseLength(bad, context, Axis::X, v)) << bad;
  }
  // In a document: em follows the element's font size, % its viewport.
  auto r = import(document("<g font-size='20'><rect width='1em' height='10%' fill='red'/></g>",
                           "viewBox='0 0 300 200'"));
  // The five vertices of a rectangle, starting at the origin: index 1 is the top right corner, at
  // 1em = 20 from the group's font-size, and index 2 is the bottom right, at 10% of the 200 high
  // viewBox = 20.
  ASSERT_EQ(r.vertices.size(), 5u) << describe(r);
  EXPECT_EQ(r.vertices[1].x, 20);
  EXPECT_EQ(r.vertices[2].y, 20);
}

// Packs text in one call. avail_in is a 32-bit count, so the text must be smaller than 4 GiB.
std::string gzip(const std::string& text) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format, which is what an .svgz file has.
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound() is an upper limit on the output, so the single deflate() with Z_FINISH below
  // has room to finish.
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(SvgValues, CompressedDocumentsAreReadDirectly) {
  const std::string plain = document("<line x2='7' stroke='red'/>");
  // The import is given no hint that the bytes are compressed; it has to tell from the data.
  auto r = import(gzip(plain));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.vertices.size(), 2u);
  EXPECT_EQ(r.vertices[1].x, 7);
  std::string cut = gzip(plain);
  // Half the file still starts with the gzip header, so it is recognised as compressed but its
  // stream ends early. That must be an error, not a partial drawing.
  cut.resize(cut.size() / 2);
  auto broken = import(cut);
  EXPECT_FALSE(broken.ok);
  EXPECT_NE(broken.error.find(".svgz"), std::string::npos) << broken.error;
  // A bomb: a small file that would unpack to a gigabyte is refused.
  std::string bomb = gzip(std::string(200u << 20, ' '));
  auto refused = import(bomb);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("MiB"), std::string::npos) << refused.error;
}

TEST(SvgPlacement, FitFillsTheHomeViewWhateverTheDrawingsSize) {
  for (double side : {16.0, 1400.0}) {
    SCOPED_TRACE(side);
    // Opposite corners of a box twice as wide as high, away from the origin. When the box is
    // centred the two corners are mirror images, so their coordinates add up to 0.
    std::vector<kestrum::Vertex> vs = {{3, 5, 0, 1}, {3 + side, 5 + side / 2, 0, 0}};
    vexlo_shape::Placement fit;
    fit.fit = true;
    vexlo_shape::placeVertices(vs, fit);
    // Centred on the origin, the wider side filling the screen less margins
    // (the height is what limits a 2:1 drawing only past 4:3).
    EXPECT_NEAR(vs[0].x + vs[1].x, 0, 1e-9);
    EXPECT_NEAR(vs[0].y + vs[1].y, 0, 1e-9);
    EXPECT_NEAR(vs[1].x - vs[0].x, vexlo_shape::kHomeWidth - 2 * vexlo_shape::kHomeMargin, 1e-9);
    EXPECT_LE(vs[1].y - vs[0].y, vexlo_shape::kHomeHeight - 2 * vexlo_shape::kHomeMargin);
  }
  std::vector<kestrum::Vertex> vs = {{10, 10, 0, 1}, {20, 30, 0, 0}};
  vexlo_shape::Placement centreAndScale;
  centreAndScale.centre = true;
  centreAndScale.scale = 2;
  vexlo_shape::placeVertices(vs, centreAndScale);
  // The box from (10, 10) to (20, 30) has its centre at (15, 20). Centring comes before scaling:
  // (10 - 15) * 2 = -10 and (10 - 20) * 2 = -20.
  EXPECT_EQ(vs[0].x, -10);
  EXPECT_EQ(vs[0].y, -20);
  EXPECT_EQ(vs[1].x, 10);
  // One point: centred, scale left alone.
  std::vector<kestrum::Vertex> one = {{4, 4, 0, 1}};
  vexlo_shape::Placement fit;
  fit.fit = true;
  vexlo_shape::placeVertices(one, fit);
  // A single point has no width or height to divide by, so a fit must not turn it into NaN or
  // infinity.
  EXPECT_EQ(one[0].x, 0);
}

}  // namespace
