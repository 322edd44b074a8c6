// Tracing images into outlines: exact strokes for small masks, the even-odd
// interior of the strokes against the mask on random images, the origin,
// the solid rules, dropping small areas, and turning strokes into a shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kestrum/geometry.h"
#include "kestrum/shape_file.h"

using kestrum::Outline;
using kestrum::Point;
using kestrum::Stroke;
using kestrum::TraceOutcome;
using kestrum::TraceSettings;

namespace {

constexpr raster::Colour kSolid = 0xFF102030;
constexpr raster::Colour kClear = 0x00FFFFFF;

// A mask drawn as rows of '#' (solid) and '.' (clear).
raster::Image maskImage(const std::vector<std::string>& rows) {
  raster::Image image;
  image.height = static_cast<int32_t>(rows.size());
  image.width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
  for (const std::string& r : rows) {
    for (char c : r) image.pixels.push_back(c == '#' ? kSolid : kClear);
  }
  return image;
}

std::string maskText(const raster::Image& image) {
  std::string out;
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) out += (image.pixels[static_cast<size_t>(y) * image.width + x] >> 24) >= 128 ? '#' : '.';
    out += '\n';
  }
  return out;
}

Outline traced(const raster::Image& image, TraceSettings settings = {}) {
  Outline outline;
  EXPECT_EQ(kestrum::TRACEIMAGE(outline, image, settings), TraceOutcome::traced);
  return outline;
}

// The outline as shape-file text, to save a failing case as a fixture.
std::string shapeText(const Outline& outline) {
  kestrum::Polygon shape;
  kestrum::OUTLINETOPOLYGON(shape, outline, 0xFFFFFFFF);
  return kestrum::WRITEPOLYGON(shape);
}

// Even-odd membership of every pixel centre, found independently of the
// tracer: along the line through a row's centres, the vertical segments of
// the strokes that cross it, sorted; a centre is inside when an odd number of
// them lie to its right. Segments that are not axis-parallel fail the test.
std::vector<uint8_t> evenOddSample(const Outline& outline, int32_t width, int32_t height, Point origin) {
  std::vector<std::vector<double>> crossings(static_cast<size_t>(height));
  for (const Stroke& s : outline.strokes) {
    for (size_t i = 1; i < s.size(); ++i) {
      const Point a{s[i - 1].x - origin.x, s[i - 1].y - origin.y}, b{s[i].x - origin.x, s[i].y - origin.y};
      EXPECT_TRUE(a.x == b.x || a.y == b.y) << "slanted segment";
      if (a.x != b.x) continue;
      const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
      for (int32_t row = std::max(0, static_cast<int32_t>(lo)); row < height && row + 0.5 < hi; ++row) {
        if (row + 0.5 > lo) crossings[static_cast<size_t>(row)].push_back(a.x);
      }
    }
  }
  std::vector<uint8_t> inside(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (int32_t row = 0; row < height; ++row) {
    std::vector<double>& xs = crossings[static_cast<size_t>(row)];
    std::sort(xs.begin(), xs.end());
    size_t passed = 0;
    for (int32_t x = 0; x < width; ++x) {
      while (passed < xs.size() && xs[passed] < x + 0.5) ++passed;
      inside[static_cast<size_t>(row) * width + x] = (xs.size() - passed) % 2;
    }
  }
  return inside;
}

// Checks everything an outline promises about an image.
void expectExactOutline(const raster::Image& image, const Outline& outline, Point origin, const std::string& fixture) {
  SCOPED_TRACE("mask:\n" + fixture);
  int64_t twiceSignedArea = 0;
  for (const Stroke& s : outline.strokes) {
    ASSERT_GE(s.size(), 5u) << "a stroke round at least one pixel has four corners";
    EXPECT_EQ(s.front(), s.back()) << "closed";
    for (size_t i = 1; i < s.size(); ++i) {
      EXPECT_FALSE(s[i] == s[i - 1]) << "no repeated point";
      const size_t after = i + 1 < s.size() ? i + 1 : 1;
      const bool horizontal = s[i - 1].y == s[i].y, nextHorizontal = s[i].y == s[after].y;
      EXPECT_NE(horizontal, nextHorizontal) << "every vertex is a corner, at point " << i;
      twiceSignedArea += static_cast<int64_t>((s[i - 1].x - origin.x) * (s[i].y - origin.y) -
                                              (s[i].x - origin.x) * (s[i - 1].y - origin.y));
    }
    for (const Point& p : s) {
      EXPECT_TRUE(p.y > s[0].y || (p.y == s[0].y && p.x >= s[0].x)) << "starts at its topmost, leftmost point";
    }
  }
  const std::vector<uint8_t> inside = evenOddSample(outline, image.width, image.height, origin);
  int64_t solid = 0, wrong = 0;
  for (size_t i = 0; i < inside.size(); ++i) {
    const bool isSolid = (image.pixels[i] >> 24) >= 128;
    solid += isSolid;
    if (isSolid != (inside[i] != 0) && ++wrong <= 5) {
      ADD_FAILURE() << "pixel (" << i % image.width << ", " << i / image.width << ") solid " << isSolid;
    }
  }
  EXPECT_EQ(wrong, 0) << "outline:\n" << shapeText(outline);
  // Solid on the right on the screen: the signed areas (y down, so clockwise
  // on the screen is positive) add up to the solid pixels.
  EXPECT_EQ(twiceSignedArea, 2 * solid);
}

struct ExactCase {
  const char* name;
  std::vector<std::string> mask;
  std::vector<std::vector<std::pair<int, int>>> strokes;  // corner coordinates, closing point left out
};

TEST(Trace, SmallMasksGiveExactlyTheseStrokes) {
  const std::vector<ExactCase> cases = {
      {"empty image", {"...", "..."}, {}},
      {"one pixel", {"#"}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
      {"pixel inside", {"...", ".#.", "..."}, {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}}},
      {"full image", {"###", "###"}, {{{0, 0}, {3, 0}, {3, 2}, {0, 2}}}},
      {"straight run is one segment", {"####."}, {{{0, 0}, {4, 0}, {4, 1}, {0, 1}}}},
      // Diagonal neighbours are one island touching itself at the corner.
      {"diagonal pair", {"#.", ".#"}, {{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}}},
      {"anti-diagonal pair", {".#", "#."}, {{{1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 1}, {1, 1}}}},
      // A ring: outer stroke clockwise on the screen, the hole counter-clockwise.
      {"ring", {"###", "#.#", "###"},
       {{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}}},
      // A hole touching the island's outline diagonally stays one hole.
      {"L-shaped island", {"##", "#."}, {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}},
      // Holes are 4-connected: two holes meeting at a corner are two strokes
      // touching there.
      {"hole corners meet", {"####", "#.##", "##.#", "####"},
       {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}, {{2, 2}, {2, 3}, {3, 3}, {3, 2}}}},
      {"island in a hole", {"#####", "#...#", "#.#.#", "#...#", "#####"},
       {{{0, 0}, {5, 0}, {5, 5}, {0, 5}}, {{1, 1}, {1, 4}, {4, 4}, {4, 1}}, {{2, 2}, {3, 2}, {3, 3}, {2, 3}}}},
  };
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.name);
    const raster::Image image = maskImage(c.mask);
    const Outline outline = traced(image);
    ASSERT_EQ(outline.strokes.size(), c.strokes.size());
    for (size_t s = 0; s < c.strokes.size(); ++s) {
      Stroke expected;
      for (auto [x, y] : c.strokes[s]) expected.push_back(Point{static_cast<double>(x), static_cast<double>(y)});
      expected.push_back(expected.front());
      EXPECT_EQ(outline.strokes[s], expected) << "stroke " << s << "\n" << shapeText(outline);
    }
    expectExactOutline(image, outline, Point{}, maskText(image));
  }
}

TEST(Trace, ZeroSizedImagesGiveNoStrokes) {
  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
    raster::Image image;
    image.width = w;
    image.height = h;
    Outline outline;
    outline.strokes.push_back(Stroke{Point{1, 1}});
    EXPECT_EQ(kestrum::TRACEIMAGE(outline, image, {}), TraceOutcome::traced);
    EXPECT_TRUE(outline.strokes.empty());
  }
}

TEST(Trace, RefusesInconsistentImagesAndKeepsTheOutline) {
  raster::Image wrongCount = maskImage({"##", "##"});
  wrongCount.pixels.pop_back();
  raster::Image negative;
  negative.width = -1;
  negative.height = 1;
  raster::Image tooWide;
  tooWide.width = raster::kMaxImageSide + 1;
  tooWide.height = 0;
  for (const raster::Image* image : {&wrongCount, &negative, &tooWide}) {
    Outline outline;
    outline.strokes.push_back(Stroke{Point{1, 1}});
    EXPECT_EQ(kestrum::TRACEIMAGE(outline, *image, {}), TraceOutcome::badImage);
    EXPECT_EQ(outline.strokes.size(), 1u);
  }
}

TEST(Trace, CheckerboardReachesTheVertexBound) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{7, 7}, std::pair{6, 4}, std::pair{31, 17}}) {
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
      std::string r;
      for (int x = 0; x < w; ++x) r += (x + y) % 2 == 0 ? '#' : '.';
      rows.push_back(r);
    }
    const raster::Image image = maskImage(rows);
    const Outline outline = traced(image);
    size_t vertices = 0;
    for (const Stroke& s : outline.strokes) vertices += s.size() - 1;
    // Two at each inner corner, one at each other border corner, one at each
    // image corner whose pixel is solid.
    const int solidCorners = 1 + (w % 2 == 1) + (h % 2 == 1) + ((w + h) % 2 == 0);
    EXPECT_EQ(vertices, static_cast<size_t>(2 * (w - 1) * (h - 1) + 2 * (w - 1) + 2 * (h - 1) + solidCorners));
    EXPECT_LE(vertices, static_cast<size_t>(2 * (w - 1) * (h - 1) + 2 * (w + h)));
    // All pixels joined diagonally: one island, every clear pixel inside is a hole.
    expectExactOutline(image, outline, Point{}, maskText(image));
  }
}

// A vertex limit refuses a boundary larger than it, leaving the outline as
// it was, and lets through one that fits exactly.
TEST(Trace, VertexLimitRefusesLargerBoundaries) {
  std::vector<std::string> rows;
  for (int y = 0; y < 9; ++y) {
    std::string r;
    for (int x = 0; x < 9; ++x) r += (x + y) % 2 == 0 ? '#' : '.';
    rows.push_back(r);
  }
  const raster::Image image = maskImage(rows);
  size_t vertices = 0;
  for (const Stroke& s : traced(image).strokes) vertices += s.size() - 1;
  kestrum::TraceSettings settings;
  settings.maxVertices = vertices - 1;
  Outline outline;
  outline.strokes.push_back(Stroke{Point{1, 1}});
  EXPECT_EQ(kestrum::TRACEIMAGE(outline, image, settings), TraceOutcome::noMemory);
  ASSERT_EQ(outline.strokes.size(), 1u);
  EXPECT_EQ(outline.strokes[0].size(), 1u);
  settings.maxVertices = vertices;
  EXPECT_EQ(kestrum::TRACEIMAGE(outline, image, settings), TraceOutcome::traced);
  expectExactOutline(image, outline, Point{}, maskText(image));
}

TEST(Trace, LongStripAlongTheImageEdge) {
  raster::Image image;
  image.width = 16384;
  image.height = 1;
  std::mt19937 random(7);
  for (int x = 0; x < image.width; ++x) image.pixels.push_back(random() % 3 == 0 ? kClear : kSolid);
  image.pixels.front() = kSolid;
  image.pixels.back() = kSolid;
  const Outline outline = traced(image);
  expectExactOutline(image, outline, Point{}, "(a random 16384 x 1 strip, seed 7)");
  const raster::Image full = maskImage({std::string(16384, '#')});
  const Outline one = traced(full);
  ASSERT_EQ(one.strokes.size(), 1u);
  EXPECT_EQ(one.strokes[0].size(), 5u);
  // A column as tall.
  raster::Image column;
  column.width = 1;
  column.height = 16384;
  column.pixels.assign(16384, kSolid);
  column.pixels[100] = kClear;
  expectExactOutline(column, traced(column), Point{}, "(a 1 x 16384 column, row 100 clear)");
}

TEST(Trace, RandomMasksTraceExactly) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 400; ++round) {
    const int w = 1 + static_cast<int>(random() % 40), h = 1 + static_cast<int>(random() % 40);
    const unsigned density = random() % 100;
    std::vector<std::string> rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
    for (std::string& r : rows) {
      for (char& c : r) c = random() % 100 < density ? '#' : '.';
    }
    const raster::Image image = maskImage(rows);
    const Outline outline = traced(image);
    expectExactOutline(image, outline, Point{}, maskText(image));
    if (HasFailure()) break;
  }
}

TEST(Trace, OriginShiftsEveryPoint) {
  const raster::Image image = maskImage({".#.", "##.", "..."});
  TraceSettings shifted;
  shifted.origin = Point{-160.5, 12.25};
  const Outline plain = traced(image), moved = traced(image, shifted);
  ASSERT_EQ(plain.strokes.size(), moved.strokes.size());
  for (size_t s = 0; s < plain.strokes.size(); ++s) {
    ASSERT_EQ(plain.strokes[s].size(), moved.strokes[s].size());
    for (size_t i = 0; i < plain.strokes[s].size(); ++i) {
      EXPECT_EQ(moved.strokes[s][i].x, plain.strokes[s][i].x - 160.5);
      EXPECT_EQ(moved.strokes[s][i].y, plain.strokes[s][i].y + 12.25);
    }
  }
  expectExactOutline(image, moved, shifted.origin, maskText(image));
}

TEST(Trace, BackdropOriginMatchesTheEditorsPlacement) {
  // The editor's top-left pixel centre is at screen round(320 - w/2), halves
  // away from zero; the shape origin at screen (320, 240).
  struct Case {
    int32_t w, h;
    double x, y;
  };
  for (const Case& c : {Case{640, 480, -320.5, -240.5}, Case{1, 1, -0.5, -0.5}, Case{3, 5, -1.5, -2.5},
                        Case{2, 2, -1.5, -1.5}, Case{0, 0, -0.5, -0.5}, Case{16384, 16384, -8192.5, -8192.5},
                        // 320 - 320.5 rounds away from zero to -1, not up to 0.
                        Case{641, 481, -321.5, -241.5}, Case{16383, 1, -8192.5, -0.5}, Case{639, 479, -319.5, -239.5}}) {
    const Point o = kestrum::BACKDROPORIGIN(c.w, c.h);
    EXPECT_EQ(o.x, c.x) << c.w << " x " << c.h;
    EXPECT_EQ(o.y, c.y) << c.w << " x " << c.h;
  }
}

TEST(Trace, SolidRules) {
  raster::Image image;
  image.width = 4;
  image.height = 1;
  // Alpha 127, 128, 255, 0 with colours; the key colour in two alphas.
  image.pixels = {0x7F00FF00, 0x80FF00FF, 0xFFFF00FF, 0x00123456};
  TraceSettings alpha;  // threshold 128: pixels 1 and 2
  Outline a = traced(image, alpha);
  ASSERT_EQ(a.strokes.size(), 1u);
  EXPECT_EQ(a.strokes[0], (Stroke{{1, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 0}}));
  TraceSettings everything;
  everything.alphaThreshold = 0;
  EXPECT_EQ(traced(image, everything).strokes[0], (Stroke{{0, 0}, {4, 0}, {4, 1}, {0, 1}, {0, 0}}));
  TraceSettings nothing;
  nothing.alphaThreshold = 256;
  EXPECT_TRUE(traced(image, nothing).strokes.empty());
  // Key colour magenta, alpha ignored: pixels 0 and 3 are solid.
  TraceSettings key;
  key.rule = kestrum::SolidRule::notKeyColour;
  key.keyColour = 0x12FF00FF;
  const Outline k = traced(image, key);
  ASSERT_EQ(k.strokes.size(), 2u);
  EXPECT_EQ(k.strokes[0], (Stroke{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}));
  EXPECT_EQ(k.strokes[1], (Stroke{{3, 0}, {4, 0}, {4, 1}, {3, 1}, {3, 0}}));
}

TEST(Trace, SmallIslandsAndHolesAreDropped) {
  // A 3-pixel island, a 1-pixel island, and a big island (45) with a
  // 1-pixel hole and a 9-pixel hole round a 1-pixel island (enclosing 10).
  const raster::Image image = maskImage({
      "###.#........",
      ".............",
      "#########....",
      "#.#....##....",
      "####.#.##....",
      "####...##....",
      "#########....",
  });
  struct Case {
    double minArea;
    size_t strokes;
  };
  for (const Case& c : {Case{0, 6}, Case{1, 6}, Case{1.5, 3}, Case{3, 3}, Case{3.5, 2}, Case{10, 2}, Case{10.5, 1},
                        Case{45, 1}, Case{45.5, 0}}) {
    TraceSettings s;
    s.minArea = c.minArea;
    const Outline outline = traced(image, s);
    EXPECT_EQ(outline.strokes.size(), c.strokes) << "minArea " << c.minArea << "\n" << shapeText(outline);
    // What is left is the exact outline of the mask with those filled or cleared.
    const std::vector<uint8_t> inside = evenOddSample(outline, image.width, image.height, Point{});
    int64_t twice = 0;
    for (const Stroke& st : outline.strokes) {
      int64_t a = 0;
      for (size_t i = 1; i < st.size(); ++i)
        a += static_cast<int64_t>(st[i - 1].x * st[i].y - st[i].x * st[i - 1].y);
      EXPECT_GE(std::abs(static_cast<double>(a)), 2 * c.minArea);
      twice += a;
    }
    int64_t count = 0;
    for (uint8_t v : inside) count += v;
    EXPECT_EQ(twice, 2 * count);
  }
}

TEST(OutlineToPolygon, StrokesBecomePenUpRunsWithTheColour) {
  Outline outline;
  outline.strokes = {Stroke{{0, 0}, {2, 0}, {2, 1}, {0, 0}}, Stroke{}, Stroke{{5, 5}, {6, 6}}};
  kestrum::Polygon shape;
  shape.x = 7;
  shape.angle = 1.0;
  ASSERT_TRUE(kestrum::OUTLINETOPOLYGON(shape, outline, 0xFF00FF00));
  ASSERT_EQ(shape.vertexCount, 6);
  const double xs[] = {0, 2, 2, 0, 5, 6};
  const int pen[] = {1, 0, 0, 0, 1, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(shape.vertices[i].x, xs[i]) << i;  // stored as given, whatever the angle
    EXPECT_EQ(shape.vertices[i].penUp, pen[i]) << i;
    EXPECT_EQ(shape.vertices[i].colour, 0xFF00FF00u) << i;
  }
  EXPECT_EQ(shape.x, 7);
  // Replaces the list; an empty outline empties it.
  ASSERT_TRUE(kestrum::OUTLINETOPOLYGON(shape, Outline{}, 0xFF00FF00));
  EXPECT_EQ(shape.vertexCount, 0);
  EXPECT_EQ(shape.vertices, nullptr);
}

TEST(OutlineToPolygon, TracedBackdropOutlineDrawsOnThePixels) {
  // The shape placed at the editor's home view (origin at screen 320, 240)
  // puts the corner of pixel (i, j) at screen (left + i - 0.5, top + j - 0.5).
  const raster::Image image = maskImage({"##.", "#.#"});
  TraceSettings s;
  s.origin = kestrum::BACKDROPORIGIN(image.width, image.height);
  const Outline outline = traced(image, s);
  kestrum::Polygon shape;
  ASSERT_TRUE(kestrum::OUTLINETOPOLYGON(shape, outline, 0xFFFFFFFF));
  const double left = 319, top = 239;  // round(320 - 1.5) and round(240 - 1)
  EXPECT_EQ(shape.vertices[0].x + 320, left - 0.5);
  EXPECT_EQ(shape.vertices[0].y + 240, top - 0.5);
  expectExactOutline(image, outline, s.origin, maskText(image));
}

}  // namespace
