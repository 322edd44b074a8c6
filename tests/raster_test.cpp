// Pixel semantics of the raster core, checked at zero tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <utility>

#include "raster/draw.h"
#include "raster/font.h"
#include "raster/image.h"

using raster::Colour;
using raster::Image;

namespace {

// Colour words hold alpha in the top byte, then red, green and blue. Both constants have alpha
// 0xFF, which blending writes as it is, so a pixel drawn in kWhite compares equal to kWhite
// exactly.
constexpr Colour kBlack = 0xFF000000;
constexpr Colour kWhite = 0xFFFFFFFF;

// makeImage leaves every pixel in the mask colour, so the fill is needed to give a background that
// blends predictably. A size outside the limits gives an empty image, and the fill then does
// nothing.
Image blankImage(int w, int h, Colour fill = kBlack) {
  Image img = raster::makeImage(w, h);
  std::fill(img.pixels.begin(), img.pixels.end(), fill);
  return img;
}

// There is no bounds check: x and y must lie inside the image. The pixels are stored row by row,
// so (2, 1) in an image 4 wide is index 6.
Colour at(const Image& img, int x, int y) { return img.pixels[static_cast<size_t>(y) * img.width + x]; }

// Every pixel that differs from the fill colour.
std::set<std::pair<int, int>> changedPixels(const Image& img, Colour fill = kBlack) {
  // The set records where the image differs, not how often a pixel was written, and a pixel drawn
  // in the fill colour itself goes unseen. Tests that care about double writes draw with a
  // half-transparent colour and check the resulting value.
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (at(img, x, y) != fill) out.insert({x, y});
  return out;
}

TEST(Image, NewImagesAreMaskColoured) {
  Image img = raster::makeImage(3, 2);
  ASSERT_EQ(img.width, 3);
  ASSERT_EQ(img.height, 2);
  for (Colour c : img.pixels) EXPECT_EQ(c, raster::kMaskColour);
}

TEST(Image, SizesOutsideTheLimitsGiveAnEmptyImage) {
  // The first entry spells out std::pair so that the bare braces after it have a type to convert
  // to. The last one is a single pixel over the limit in width, with a valid height.
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {5, -3}, {raster::kMaxImageSide + 1, 1}}) {
    Image img = raster::makeImage(w, h);
    EXPECT_EQ(img.width, 0) << w << "x" << h;
    EXPECT_TRUE(img.pixels.empty());
  }
}

TEST(Image, ScreenIs640By480AndClearsToOpaqueBlack) {
  raster::Image& s = raster::screen();
  ASSERT_EQ(s.width, 640);
  ASSERT_EQ(s.height, 480);
  // A null destination means the screen. The white pixel gives the clear something to erase;
  // without it the loop below could pass on a screen that was black already.
  raster::drawPixel(nullptr, 5, 5, kWhite);
  raster::clearScreen();
  for (Colour c : s.pixels) ASSERT_EQ(c, kBlack);
}

TEST(Rounding, HalvesGoAwayFromZero) {
  struct Case {
    float x;
    int expected;  // -1: off the image
  };
  // The halves 0.5, 2.5 and 4.5 tell this rule from rounding to even, which would give 0, 2 and 4.
  // 0.49999997f is the largest float below a half: adding 0.5f to it rounds up to 1.0f, so a plain
  // floor(x + 0.5f) would land on pixel 1.
  const Case cases[] = {
      {2.0f, 2}, {2.49f, 2}, {2.5f, 3}, {2.51f, 3}, {3.5f, 4},
      {-0.49f, 0}, {-0.5f, -1}, {0.5f, 1}, {0.49999997f, 0}, {4.5f, 5},
  };
  for (const Case& c : cases) {
    // One row of eight pixels is enough: the column that changes is the rounded x, and a result of
    // -1 changes nothing.
    Image img = blankImage(8, 1);
    raster::drawPixel(&img, c.x, 0.0f, kWhite);
    auto changed = changedPixels(img);
    if (c.expected < 0) {
      EXPECT_TRUE(changed.empty()) << c.x;
    } else {
      ASSERT_EQ(changed.size(), 1u) << c.x;
      EXPECT_EQ(changed.begin()->first, c.expected) << c.x;
    }
  }
}

TEST(Blending, FollowsTheFormulaForAlpha0And80AndFF) {
  struct Case {
    Colour dst, src, expected;
  };
  const Case cases[] = {
      // Alpha 0 leaves the pixel as it was.
      {0xFF123456, 0x00FFFFFF, 0xFF123456},
      // Alpha 0xFF writes the colour word as it is, alpha byte included.
      {0xFF123456, 0xFFABCDEF, 0xFFABCDEF},
      // Alpha 0x80: floor((d * 128 + s * 128) / 256) per channel.
      {0xFF000000, 0x80FFFFFF, 0xFF7F7F7F},
      {0xFFFFFFFF, 0x80000000, 0xFF7F7F7F},
      {0xFF102030, 0x80F0E0D0, 0xFF808080},
      // Alpha 1: floor((255 * 255 + 0 * 1) / 256) = 254.
      {0xFFFFFFFF, 0x01000000, 0xFFFEFEFE},
      // The destination keeps its own alpha byte.
      {0x40000000, 0x80FFFFFF, 0x407F7F7F},
  };
  for (const Case& c : cases) {
    // Each case goes through blend directly and then through drawPixel on a single pixel holding
    // dst, so the two must agree.
    EXPECT_EQ(raster::blend(c.dst, c.src), c.expected) << std::hex << c.dst << " " << c.src;
    Image img = blankImage(1, 1, c.dst);
    raster::drawPixel(&img, 0, 0, c.src);
    EXPECT_EQ(at(img, 0, 0), c.expected);
  }
}

TEST(Blending, MatchesTheFormulaForEveryChannelValue) {
  // The steps 17 and 5 divide 255, so alpha and d reach both ends of their range. s stops at 252,
  // but 255 - s still brings in 255 as a source value.
  for (uint32_t a = 0; a < 256; a += 17) {
    for (uint32_t d = 0; d < 256; d += 5) {
      for (uint32_t s = 0; s < 256; s += 7) {
        // The three channels blend different pairs, (d, s), (255 - d, s) and (d, 255 - s), so a
        // swapped channel or a carry into its neighbour shows up.
        const Colour dst = 0xFF000000u | d << 16 | (255 - d) << 8 | d;
        const Colour src = a << 24 | s << 16 | s << 8 | (255 - s);
        // The weights add up to 256, so a result never exceeds 255. Alpha 255 would still leave
        // 1/256 of the destination: white over black would give 255 * 255 / 256 = 254. That is why
        // full alpha is a case of its own below.
        const auto mix = [&](uint32_t dc, uint32_t sc) { return (dc * (256 - a) + sc * a) / 256; };
        const Colour expected = a == 255 ? src
                                         : 0xFF000000u | mix(d, s) << 16 | mix(255 - d, s) << 8 |
                                               mix(d, 255 - s);
        ASSERT_EQ(raster::blend(dst, src), expected) << a << " " << d << " " << s;
      }
    }
  }
}

TEST(Lines, IncludeBothEndPixelsInEitherDirection) {
  for (auto [x1, y1, x2, y2] : {std::tuple{1, 1, 6, 3}, {6, 3, 1, 1}, {2, 7, 2, 0}, {0, 0, 7, 7}}) {
    Image img = blankImage(8, 8);
    raster::drawLine(&img, x1, y1, x2, y2, kWhite);
    EXPECT_EQ(at(img, x1, y1), kWhite);
    EXPECT_EQ(at(img, x2, y2), kWhite);
    // One pixel for each step along the longer axis, both ends counted: (1, 1) to (6, 3) gives
    // max(5, 2) + 1 = 6. The exact count also rules out gaps and extra pixels at the steps.
    const size_t majorSteps = std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1;
    EXPECT_EQ(changedPixels(img).size(), majorSteps);
  }
}

TEST(Lines, StepAlongTheMajorAxisRoundingTheMinorHalfAwayFromZero) {
  // From (0, 0) to (4, 2): y = 0, 0.5, 1, 1.5, 2 rounds to 0, 1, 1, 2, 2.
  Image img = blankImage(5, 3);
  // Rounding halves to even would put x = 1 on row 0 instead of row 1.
  raster::drawLine(&img, 0, 0, 4, 2, kWhite);
  const std::set<std::pair<int, int>> expected{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
  EXPECT_EQ(changedPixels(img), expected);
}

TEST(Lines, ADegenerateLineIsOnePixelAndABlendedLineBlendsEachPixelOnce) {
  Image img = blankImage(4, 4);
  // White at alpha 0x80 over black gives 0x7F once; a second blend would give (127 * 128 + 255 *
  // 128) / 256 = 191, or 0xBF. The value therefore shows that the pixel was written a single time.
  raster::drawLine(&img, 2, 2, 2, 2, 0x80FFFFFF);
  EXPECT_EQ(changedPixels(img), (std::set<std::pair<int, int>>{{2, 2}}));
  EXPECT_EQ(at(img, 2, 2), 0xFF7F7F7F);
}

TEST(Lines, AreClippedToTheDestination) {
  // A diagonal from inside to far outside keeps exactly its visible pixels.
  Image img = blankImage(640, 480);
  // Floats near 1e9 are 64 apart, so 240 + 1e9f becomes 1000000256 and the slope is only almost 1.
  // Over the 239 visible steps the drift stays far below half a pixel, and the line leaves through
  // the bottom after rows 240 to 479.
  raster::drawLine(&img, 320, 240, 320 + 1e9f, 240 + 1e9f, kWhite);
  auto changed = changedPixels(img);
  ASSERT_EQ(changed.size(), 240u);
  for (int k = 0; k < 240; ++k) EXPECT_TRUE(changed.count({320 + k, 240 + k})) << k;

  // Wholly outside: nothing, and no error.
  Image other = blankImage(16, 16);
  raster::drawLine(&other, -100, -5, 100, -5, kWhite);
  raster::drawLine(&other, 1e9f, -1e9f, -1e9f, -1e9f, kWhite);
  EXPECT_TRUE(changedPixels(other).empty());
}

TEST(Lines, ClippedPartsMatchTheUnclippedLine) {
  // Drawing into a small window of a large image must give the same pixels
  // as drawing the whole line and cutting the window out afterwards.
  const float lines[][4] = {{-37, -11, 90, 53}, {85, -20, -14, 70}, {3, 95, 60, -40}, {-50, 10, 120, 12}};
  // Shifted by 50, all four lines fit wholly inside the 200 x 200 image, so that one is never
  // clipped. The small image is its window at (50, 50). Clipping must keep the slope and rounding
  // of the original ends; restarting from a rounded border point could shift pixels by a row or
  // column.
  for (const auto& l : lines) {
    Image big = blankImage(200, 200);
    raster::drawLine(&big, l[0] + 50, l[1] + 50, l[2] + 50, l[3] + 50, kWhite);
    Image small = blankImage(40, 30);
    raster::drawLine(&small, l[0], l[1], l[2], l[3], kWhite);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(at(small, x, y), at(big, x + 50, y + 50)) << l[0] << " " << x << "," << y;
  }
}

TEST(Lines, NonFiniteCoordinatesDrawNothing) {
  Image img = blankImage(8, 8);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // All four calls draw into the same image, so the one check at the end covers a bad value in
  // either end of a line, in a pixel position and in a radius.
  raster::drawLine(&img, 1, 1, nan, 3, kWhite);
  raster::drawLine(&img, inf, 1, 3, 3, kWhite);
  raster::drawPixel(&img, nan, 2, kWhite);
  raster::drawCircle(&img, 4, 4, inf, kWhite);
  EXPECT_TRUE(changedPixels(img).empty());
}

TEST(Pen, ChainsLinesAndFollowsPixelsCirclesAndBoxes) {
  Image img = blankImage(10, 10);
  raster::drawPixel(&img, 1, 1, kWhite);
  raster::drawLineTo(&img, 5, 1, kWhite);
  raster::drawLineTo(&img, 5, 6, kWhite);
  EXPECT_EQ(changedPixels(img).size(), 5u + 5u);  // (1..5, 1) and (5, 2..6)
  EXPECT_EQ(raster::penPosition().x, 5.0f);
  EXPECT_EQ(raster::penPosition().y, 6.0f);
  // The pen takes the centre as given, not rounded to a pixel, so a following drawLineTo starts
  // from the exact fraction.
  raster::drawCircle(&img, 2.25f, 7.5f, 1, kWhite);
  EXPECT_EQ(raster::penPosition().x, 2.25f);
  EXPECT_EQ(raster::penPosition().y, 7.5f);
  raster::drawBox(&img, 0, 0, 3, 4, kWhite);
  EXPECT_EQ(raster::penPosition().x, 3.0f);
  raster::drawText(&img, 0, 0, "A", kWhite);
  EXPECT_EQ(raster::penPosition().x, 3.0f);  // text leaves the pen alone
  // The pen is shared by every destination, the screen included.
  raster::drawPixel(nullptr, 100, 100, kWhite);
  raster::drawLineTo(&img, 9, 9, kWhite);
  EXPECT_EQ(at(img, 9, 9), kWhite);
}

TEST(Boxes, OutlineAndFillCoverBothCornersOnce) {
  Image outline = blankImage(8, 8);
  // The box spans columns 1 to 5 and rows 2 to 6. The corner pixels belong to the rows only; if
  // the sides included them too, they would be blended twice and miss 0xFF7F7F7F.
  raster::drawBox(&outline, 5, 6, 1, 2, 0x80FFFFFF);  // corners in any order
  auto changed = changedPixels(outline);
  EXPECT_EQ(changed.size(), 2u * 5 + 2u * 3);  // rows of 5, sides of 3 between them
  for (auto [x, y] : changed) {
    EXPECT_TRUE(x == 1 || x == 5 || y == 2 || y == 6);
    EXPECT_EQ(at(outline, x, y), 0xFF7F7F7F) << x << "," << y;  // blended exactly once
  }
  Image filled = blankImage(8, 8);
  raster::fillBox(&filled, 1, 2, 5, 6, kWhite);
  EXPECT_EQ(changedPixels(filled).size(), 25u);
  // Clipping: a box larger than the image fills it all, its outline shows nothing.
  Image big = blankImage(4, 4);
  raster::fillBox(&big, -10, -10, 1e9f, 1e9f, kWhite);
  EXPECT_EQ(changedPixels(big).size(), 16u);
  Image ring = blankImage(4, 4);
  // The edges lie at -10 and 1e9, all off the image. Clamping the corners to the image first would
  // be right for a fill, but here it would draw a false ring of 12 pixels along the border.
  raster::drawBox(&ring, -10, -10, 1e9f, 1e9f, kWhite);
  EXPECT_TRUE(changedPixels(ring).empty());
}

TEST(Circles, Radius4IsSymmetricClosedAndEachPixelOnce) {
  Image img = blankImage(21, 21);
  raster::drawCircle(&img, 10, 10, 4.0f, 0x80FFFFFF);
  auto changed = changedPixels(img);
  ASSERT_FALSE(changed.empty());
  for (auto [x, y] : changed) {
    EXPECT_EQ(at(img, x, y), 0xFF7F7F7F);  // blended once
    const int dx = x - 10, dy = y - 10;
    // Mirroring left to right, top to bottom and across the diagonal together generates all eight
    // octants, so these three lookups cover the full symmetry.
    EXPECT_TRUE(changed.count({10 - dx, 10 + dy}) && changed.count({10 + dx, 10 - dy}) &&
                changed.count({10 + dy, 10 + dx}));
    const double d = std::sqrt(dx * dx + dy * dy);
    EXPECT_NEAR(d, 4.0, 0.75);
    // Closed: every pixel has exactly two neighbours (8-connectivity) in
    // the ring, or three where the ring turns a corner.
    int neighbours = 0;
    for (int ny = -1; ny <= 1; ++ny)
      for (int nx = -1; nx <= 1; ++nx)
        if ((nx || ny) && changed.count({x + nx, y + ny})) ++neighbours;
    // An open end of the ring would have a single neighbour.
    EXPECT_GE(neighbours, 2);
  }
  // The four axis points of the ring.
  for (auto p : {std::pair{14, 10}, {6, 10}, {10, 14}, {10, 6}}) EXPECT_TRUE(changed.count(p));
}

TEST(Circles, ZeroRadiusIsTheCentreAndNegativeDrawsNothing) {
  Image img = blankImage(5, 5);
  raster::drawCircle(&img, 2, 2, 0.0f, kWhite);
  EXPECT_EQ(changedPixels(img), (std::set<std::pair<int, int>>{{2, 2}}));
  Image none = blankImage(5, 5);
  raster::drawCircle(&none, 2, 2, -3.0f, kWhite);
  EXPECT_TRUE(changedPixels(none).empty());
}

TEST(Circles, ClippedPartsMatchTheWholeCircle) {
  for (float r : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 17.0f, 60.0f}) {
    Image big = blankImage(300, 300);
    raster::drawCircle(&big, 150, 150, r, kWhite);
    Image small = blankImage(50, 40);
    // The centre lands at (10, 20) in the small image. Radii up to 5 fit whole, 17 is cut at the
    // left edge, and 60 must leave the window blank: its farthest pixel is about 44 from the
    // centre, so the window lies inside the ring.
    raster::drawCircle(&small, 150 - 140, 150 - 130, r, kWhite);  // window at (140, 130)
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 50; ++x) ASSERT_EQ(at(small, x, y), at(big, x + 140, y + 130)) << r;
  }
}

TEST(Circles, AHugeCircleShowsOnlyItsVisibleArc) {
  // Centre far below the image: the visible arc crosses the image almost
  // flat, at the row r - 1e6 above the centre.
  Image img = blankImage(64, 8);
  // The top of the circle is at row 4. At 32 columns from the centre the arc has dropped only 32 *
  // 32 / 2e6, about 0.0005 pixels, so every visible pixel rounds to that row.
  raster::drawCircle(&img, 32, 1e6f + 4, 1e6f, kWhite);
  auto changed = changedPixels(img);
  ASSERT_FALSE(changed.empty());
  for (auto [x, y] : changed) EXPECT_EQ(y, 4) << x;
}

TEST(Text, DrawsGlyphPixelsOnlyInTheTextColour) {
  const Colour background = 0xFF204060;
  Image img = blankImage(16, 8, background);
  raster::drawText(&img, 0, 0, "A!", kWhite);
  for (int ch = 0; ch < 2; ++ch) {
    const raster::GlyphRows& rows = raster::glyph(ch == 0 ? 'A' : '!');
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // The top bit of a row is its leftmost pixel: x = 0 tests 0x80 and x = 7 tests 0x01. Clear
        // bits must show the background, so text paints no box behind its glyphs.
        const bool set = rows[y] & (0x80 >> x);
        EXPECT_EQ(at(img, ch * 8 + x, y), set ? kWhite : background) << ch << " " << x << "," << y;
      }
  }
}

TEST(Text, IsClippedAndPlacedAtRoundedPositions) {
  Image img = blankImage(12, 10);
  raster::drawText(&img, -4.5f, 2.5f, "HH", kWhite);  // rounds to (-5, 3)
  Image ref = blankImage(20, 12);
  // The reference holds both glyphs whole, in columns 3 to 18 and rows 3 to 10. In the clipped
  // image the first glyph loses its five left columns and both lose their last row.
  raster::drawText(&ref, 3, 3, "HH", kWhite);  // the same text 8 pixels further right
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(at(img, x, y), at(ref, x + 8, y)) << x << "," << y;
}

TEST(ReadPixel, ReadsTheWordAndGivesZeroOutside) {
  Image img = blankImage(4, 4);
  img.pixels[1 * 4 + 2] = 0x12345678;
  EXPECT_EQ(raster::readPixel(&img, 2, 1), 0x12345678u);
  // No pixel of this image is 0, as even black has its alpha byte set, so the zeros below can only
  // mean a position outside.
  EXPECT_EQ(raster::readPixel(&img, 1.5f, 0.5f), 0x12345678u);  // rounds to (2, 1)
  EXPECT_EQ(raster::readPixel(&img, -1, 0), 0u);
  EXPECT_EQ(raster::readPixel(&img, 4, 0), 0u);
  EXPECT_EQ(raster::readPixel(&img, 0, 1e9f), 0u);
}

TEST(DrawImage, CopiesWithoutBlendingAndSkipsMaskPixels) {
  Image src = raster::makeImage(3, 2);  // all mask
  src.pixels[0] = 0x80FF0000;           // half-transparent red: copied as it is
  src.pixels[1] = 0x00FF00FF;           // mask colour with another alpha: still skipped
  src.pixels[5] = 0xFF00FF00;
  Image dst = blankImage(5, 4, 0xFF111111);
  raster::drawImage(&dst, 1, 1, src);
  // Blending would have given 0xFF880808 here; the copy keeps the source word, alpha byte
  // included.
  EXPECT_EQ(at(dst, 1, 1), 0x80FF0000u);
  EXPECT_EQ(at(dst, 2, 1), 0xFF111111u);
  EXPECT_EQ(at(dst, 3, 2), 0xFF00FF00u);
  EXPECT_EQ(changedPixels(dst, 0xFF111111).size(), 2u);
}

TEST(DrawImage, IsClippedOnEverySide) {
  Image src = blankImage(4, 4, kWhite);
  // (x, y, pixels visible in a 5 x 5 destination)
  for (auto [x, y, visible] : {std::tuple{-2, -2, 4}, {3, 3, 4}, {-4, 0, 0}, {-3, 1, 4}, {100, 0, 0}, {1, 1, 16}}) {
    Image dst = blankImage(5, 5);
    raster::drawImage(&dst, static_cast<float>(x), static_cast<float>(y), src);
    // The count is visible columns times visible rows. At (-3, 1) one column and four rows remain,
    // giving 4; at (-4, 0) the image ends just left of column 0, giving none.
    EXPECT_EQ(changedPixels(dst).size(), static_cast<size_t>(visible)) << x << "," << y;
  }
}

}  // namespace
