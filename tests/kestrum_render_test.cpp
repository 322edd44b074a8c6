// Drawing shapes and markers, checked pixel by pixel on an image.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "kestrum/kestrum.h"
#include "raster/draw.h"
#include "support/shape_helpers.h"

using kestrum::Polygon;
using kestrum::RenderTarget;
using kestrum::Vertex;
using vexlo_test::shapeOf;
using Pixels = std::set<std::pair<int, int>>;

namespace {

// Colours are packed as alpha, red, green, blue from the top byte down; all four here are opaque.
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// An image on a black background together with a render target that points at it. The target holds
// the address of this object's own image, so a copied Canvas would still draw on the original's;
// each one is built in place.
struct Canvas {
  raster::Image image;
  RenderTarget target;
  explicit Canvas(int w = 32, int h = 32) {
    image = raster::makeImage(w, h);
    std::fill(image.pixels.begin(), image.pixels.end(), kBlack);
    target.destination = &image;
  }
  // Pixels are stored row by row: on a canvas 32 wide, (5, 6) is element 6 * 32 + 5 = 197. The
  // coordinates are not checked, so they must lie inside the image.
  uint32_t at(int x, int y) const { return image.pixels[static_cast<size_t>(y) * image.width + x]; }
  // Finds drawn pixels by their difference from the background. Anything that leaves a pixel
  // opaque black, such as a colour with alpha 0, therefore counts as not drawn.
  Pixels changed() const {
    Pixels out;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (at(x, y) != kBlack) out.insert({x, y});
    return out;
  }
  // The pixels a raster line between two points covers, drawn on a copy.
  Pixels linePixels(float x1, float y1, float x2, float y2) const {
    // The copy is a new canvas of the same size, so the line is clipped at the same edges, and
    // white makes each covered pixel differ from the background.
    Canvas c(image.width, image.height);
    raster::drawLine(&c.image, x1, y1, x2, y2, kWhite);
    return c.changed();
  }
};

// Being a set, the result holds a corner shared by two lines once, just as changed() reports it.
Pixels unite(std::initializer_list<Pixels> sets) {
  Pixels out;
  for (const Pixels& s : sets) out.insert(s.begin(), s.end());
  return out;
}

TEST(RenderPoly, OneVertexIsOnePixelWhateverItsPenUp) {
  // Vertex 0 has no predecessor to draw a line from, so it is a pixel with or without the flag.
  for (int penUp : {0, 1}) {
    Canvas c;
    Polygon p = shapeOf({Vertex(5, 6, kRed, penUp)});
    kestrum::RENDERPOLY(c.target, p);
    EXPECT_EQ(c.changed(), (Pixels{{5, 6}}));
    EXPECT_EQ(c.at(5, 6), kRed);
  }
}

TEST(RenderPoly, EmptyShapesDrawNothing) {
  Canvas c;
  Polygon empty;
  kestrum::RENDERPOLY(c.target, empty);
  // The other entry points must accept an empty list as well; for the single marker even index 0
  // is then out of range.
  kestrum::RENDERVERTICES(c.target, empty, kRed);
  kestrum::RENDERSINGLEVERTEX(c.target, empty, 0, kRed);
  kestrum::RENDERLIST(c.target, &empty, 1);
  EXPECT_TRUE(c.changed().empty());
}

TEST(RenderPoly, ASquareOfFourVerticesHasThreeSidesAndNoFourth) {
  Canvas c;
  Polygon p = shapeOf({Vertex(2, 2, kWhite, 0), Vertex(20, 2, kWhite, 0), Vertex(20, 20, kWhite, 0),
                       Vertex(2, 20, kWhite, 0)});
  kestrum::RENDERPOLY(c.target, p);
  // The whole set of pixels is compared, so a stray pixel anywhere fails the test, not only a
  // missing side.
  EXPECT_EQ(c.changed(), unite({c.linePixels(2, 2, 20, 2), c.linePixels(20, 2, 20, 20), c.linePixels(20, 20, 2, 20)}));
  EXPECT_EQ(c.at(2, 11), kBlack);  // the side from the last vertex back to the first
  EXPECT_EQ(raster::penPosition().x, 2.0f);
  EXPECT_EQ(raster::penPosition().y, 20.0f);
}

TEST(RenderPoly, BreaksAtAPenUpVertexAndMarksItWithAPixel) {
  Canvas c;
  Polygon p = shapeOf({Vertex(2, 2, kWhite, 0), Vertex(20, 2, kWhite, 0), Vertex(20, 20, kBlue, 1),
                       Vertex(2, 20, kWhite, 0)});
  kestrum::RENDERPOLY(c.target, p);
  // The flag removes only the segment that ends at vertex 2. The one leaving it, from 2 to 3, is
  // still drawn.
  EXPECT_EQ(c.changed(), unite({c.linePixels(2, 2, 20, 2), c.linePixels(20, 20, 2, 20)}));
  EXPECT_EQ(c.at(20, 11), kBlack);  // no segment 1 -> 2
  // Vertex 2's pixel is then drawn over by segment 2 -> 3, which starts there.
  EXPECT_EQ(c.at(20, 20), kWhite);
  // Alone, the pen-up vertex shows its own colour.
  Canvas d;
  Polygon q = shapeOf({Vertex(2, 2, kWhite, 0), Vertex(9, 9, kBlue, 1)});
  kestrum::RENDERPOLY(d.target, q);
  EXPECT_EQ(d.changed(), (Pixels{{2, 2}, {9, 9}}));
  EXPECT_EQ(d.at(9, 9), kBlue);
}

TEST(RenderPoly, APenUpOnVertexZeroChangesNothing) {
  Canvas a, b;
  Polygon up = shapeOf({Vertex(2, 2, kWhite, 1), Vertex(12, 7, kWhite, 0)});
  Polygon down = shapeOf({Vertex(2, 2, kWhite, 0), Vertex(12, 7, kWhite, 0)});
  kestrum::RENDERPOLY(a.target, up);
  kestrum::RENDERPOLY(b.target, down);
  // Comparing the full pixel arrays covers the colours too, not just which pixels were touched.
  EXPECT_EQ(a.image.pixels, b.image.pixels);
}

TEST(RenderPoly, EachSegmentTakesTheColourOfItsEndVertex) {
  Canvas c;
  Polygon p = shapeOf({Vertex(2, 2, kWhite, 0), Vertex(20, 2, kRed, 0), Vertex(20, 20, kBlue, 0)});
  kestrum::RENDERPOLY(c.target, p);
  // Three different colours tell the two ends apart: had a segment taken its start vertex's
  // colour, this pixel would be white and the next one red.
  EXPECT_EQ(c.at(10, 2), kRed);
  EXPECT_EQ(c.at(20, 10), kBlue);
  EXPECT_EQ(c.at(2, 2), kRed);  // vertex 0's white pixel lies under the first segment
}

TEST(RenderPoly, SegmentAlphaBlends) {
  struct Case {
    uint32_t colour, expected;
  };
  // For half alpha the expected channel is 0x7F, one below the 0x80 that an exact 255 * 128 / 255
  // would give, while the pixel's own alpha stays 0xFF. The sample at (10, 2) avoids the first
  // vertex, where the pixel and the segment overlap and would blend twice.
  for (Case k : {Case{0x00FFFFFF, kBlack}, Case{0x80FFFFFF, 0xFF7F7F7F}, Case{0xFFFFFFFF, kWhite}}) {
    Canvas c;
    Polygon p = shapeOf({Vertex(2, 2, k.colour, 0), Vertex(20, 2, k.colour, 0)});
    kestrum::RENDERPOLY(c.target, p);
    EXPECT_EQ(c.at(10, 2), k.expected) << std::hex << k.colour;
  }
}

TEST(RenderPoly, DrawsTheWorldPositionsAndClipsWhatFallsOutside) {
  Canvas c;
  Polygon p = shapeOf({Vertex(0, 0, kWhite, 0), Vertex(2, 0, kWhite, 0)});
  p.x = 10;
  p.y = 10;
  p.scale = 3;
  p.angle = std::acos(-1.0) / 2;  // (2, 0) turns to (0, 2), then scales to (0, 6)
  kestrum::RENDERPOLY(c.target, p);
  EXPECT_EQ(c.changed(), c.linePixels(10, 10, 10, 16));

  // Both ends lie outside, yet the visible part must be drawn: columns 0 to 15 of row 8, which
  // makes 16 pixels.
  Canvas clipped(16, 16);
  Polygon wide = shapeOf({Vertex(-100, 8, kWhite, 0), Vertex(100, 8, kWhite, 0)});
  kestrum::RENDERPOLY(clipped.target, wide);
  EXPECT_EQ(clipped.changed().size(), 16u);
}

TEST(RenderPoly, DrawsOnTheScreenWhenTheTargetHasNoDestination) {
  // The screen is shared state that outlasts a test, so it is cleared first; otherwise red left by
  // earlier drawing could satisfy the check.
  raster::clearScreen();
  RenderTarget screen;
  Polygon p = shapeOf({Vertex(300, 200, kRed, 0), Vertex(310, 200, kRed, 0)});
  kestrum::RENDERPOLY(screen, p);
  EXPECT_EQ(raster::readPixel(nullptr, 305, 200), kRed);
}

TEST(RenderList, DrawsEachShapeInOrderLaterOnTop) {
  Polygon shapes[2];
  kestrum::ADDVERTEX(shapes[0], Vertex(2, 5, kRed, 0), 1);
  kestrum::ADDVERTEX(shapes[0], Vertex(20, 5, kRed, 0), 1);
  kestrum::ADDVERTEX(shapes[1], Vertex(10, 2, kBlue, 0), 1);
  kestrum::ADDVERTEX(shapes[1], Vertex(10, 20, kBlue, 0), 1);
  Canvas c;
  kestrum::RENDERLIST(c.target, shapes, 2);
  // The two lines cross at (10, 5), where the second shape must win. The pixel at (4, 5) lies on
  // the first shape only.
  EXPECT_EQ(c.at(10, 5), kBlue);
  EXPECT_EQ(c.at(4, 5), kRed);
  Canvas none;
  kestrum::RENDERLIST(none.target, shapes, 0);
  // A negative count is treated like zero, even though the array pointer is valid.
  kestrum::RENDERLIST(none.target, shapes, -3);
  EXPECT_TRUE(none.changed().empty());
}

TEST(RenderVertices, MarksEveryVertexPenUpIncludedInTheCallersColour) {
  // None of the stored colours is red, and the last vertex has colour 0 and is pen-up, so a marker
  // that used the vertex's own colour or skipped the flagged ones would show.
  Polygon p = shapeOf({Vertex(8, 8, kWhite, 0), Vertex(22, 8, kWhite, 1), Vertex(8, 22, 0, 1)});
  Canvas c;
  kestrum::RENDERVERTICES(c.target, p, kRed);
  Canvas expected;
  for (auto [x, y] : {std::pair{8, 8}, {22, 8}, {8, 22}}) raster::drawCircle(&expected.image, x, y, 4.0f, kRed);
  EXPECT_EQ(c.image.pixels, expected.image.pixels);
  EXPECT_EQ(c.at(12, 8), kRed);  // the marker's rightmost point, radius 4
  EXPECT_EQ(raster::penPosition().x, 8.0f);  // the last marker's centre
  EXPECT_EQ(raster::penPosition().y, 22.0f);
}

TEST(RenderSingleVertex, MarksOnlyThatVertexAndNothingOutOfRange) {
  Polygon p = shapeOf({Vertex(8, 8, kWhite, 0), Vertex(22, 8, kWhite, 0)});
  Canvas c;
  kestrum::RENDERSINGLEVERTEX(c.target, p, 1, 0xFF00FF00);
  Canvas expected;
  raster::drawCircle(&expected.image, 22, 8, 4.0f, 0xFF00FF00);
  EXPECT_EQ(c.image.pixels, expected.image.pixels);
  // With two vertices, 2 is the first index past the end. Such an index must draw nothing rather
  // than fall back to the nearest vertex.
  for (int index : {-1, 2, 99}) {
    Canvas none;
    kestrum::RENDERSINGLEVERTEX(none.target, p, index, kRed);
    EXPECT_TRUE(none.changed().empty()) << index;
  }
}

}  // namespace
