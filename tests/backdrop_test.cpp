// The bitmap backdrop: loading through its prompt, centring, transparency,
// switching, and the files that must change nothing.
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "backdrop.h"
#include "bmp_fixtures.h"
#include "device/scancodes.h"
#include "editor_fixture.h"
#include "png_fixtures.h"

namespace {

using vexlo_test::EditorTest;
using vexlo_test::screenAt;
using vexlo_test::typeLater;
namespace scan = device::scan;

// Runs the editor on small BMP and PNG files written by the tests, loads them as the backdrop, and
// checks the sprite fields of the state and single pixels of the screen. load feeds a name to the
// F7 prompt; showNoPanel then hides the interface and draws a frame, so that backdrop pixels can
// be read. Expected positions come from centring on (320, 240): the top left is at 320 - width / 2
// and 240 - height / 2, rounded. A loaded image is one column and one row larger than its file,
// and the extra pixels have the mask colour.
constexpr uint32_t kBlack = 0xFF000000;

// A w x h bitmap of one colour with a magenta pixel at (1, 1) of the picture.
raster::Image picture(int w, int h, uint32_t colour) {
  raster::Image img = raster::makeImage(w, h);
  std::fill(img.pixels.begin(), img.pixels.end(), colour);
  // Row 1 starts at index w, so w + 1 is (1, 1). The picture must have at least two columns and
  // two rows for this.
  img.pixels[static_cast<size_t>(w) + 1] = 0xFFFF00FF;
  return img;
}

void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // test loads it.
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class BackdropTest : public EditorTest {
 protected:
  void load(const std::string& name) {
    // The name is queued before F7 is held, because the prompt that the key opens takes its text
    // from there.
    typeLater(name);
    holdKeyFor(scan::kF7, 1);
  }
  void showNoPanel() {
    state_->interfaceHidden = 1;
    pointer(630, 470);  // keep the cross-hair away from what is checked
    // Draws the screen anew with the settings above; without it the pixel checks would read an
    // older frame.
    frames(1);
  }
};

TEST_F(BackdropTest, A100By50BitmapIsCentredAtItsOwnSize) {
  startEditor();
  ASSERT_TRUE(raster::writeBmp(picture(100, 50, 0xFF3366CC), "pic.bmp"));
  load("pic.bmp");
  EXPECT_EQ(state_->spriteVisible, 1);
  EXPECT_EQ(state_->spriteWidth, 100);
  EXPECT_EQ(state_->spriteHeight, 50);
  EXPECT_EQ(state_->spriteImage.width, 101);
  EXPECT_EQ(state_->spriteImage.height, 51);
  showNoPanel();
  // The picture spans 320 - 50 = 270 to 369 across and 240 - 25 = 215 to 264 down, so these two
  // are its opposite corners.
  EXPECT_EQ(screenAt(270, 215), 0xFF3366CCu);
  EXPECT_EQ(screenAt(369, 264), 0xFF3366CCu);
  EXPECT_EQ(screenAt(269, 215), kBlack);
  EXPECT_EQ(screenAt(370, 264), kBlack);  // the extra column stays transparent
  EXPECT_EQ(screenAt(369, 265), kBlack);  // and the extra row
  EXPECT_EQ(screenAt(271, 216), kBlack);  // the magenta pixel is transparent
}

TEST_F(BackdropTest, AnOddWidthRoundsHalfAwayFromZero) {
  startEditor();
  ASSERT_TRUE(raster::writeBmp(picture(101, 20, 0xFF00AA00), "odd.bmp"));
  load("odd.bmp");
  showNoPanel();
  EXPECT_EQ(screenAt(270, 235), 0xFF00AA00u);  // 320 - 50.5 = 269.5 draws from 270
  EXPECT_EQ(screenAt(269, 235), kBlack);
}

TEST_F(BackdropTest, F8HidesAndShowsAndShowsNothingBeforeALoad) {
  startEditor();
  holdKeyFor(scan::kF8, 1);
  EXPECT_EQ(state_->spriteVisible, 1);
  showNoPanel();
  EXPECT_EQ(screenAt(320, 240), kBlack);  // the placeholder is all mask colour
  // Hides the placeholder again, so that it is the load below that makes the backdrop visible.
  holdKeyFor(scan::kF8, 1);
  ASSERT_TRUE(raster::writeBmp(picture(10, 10, 0xFFAA0000), "p.bmp"));
  load("p.bmp");
  showNoPanel();
  // The 10 x 10 picture starts at (315, 235), so this is its pixel (5, 5), clear of the magenta
  // one.
  EXPECT_EQ(screenAt(320, 240), 0xFFAA0000u);
  holdKeyFor(scan::kF8, 1);
  EXPECT_EQ(screenAt(320, 240), kBlack);
  holdKeyFor(scan::kF8, 1);
  EXPECT_EQ(screenAt(320, 240), 0xFFAA0000u);
}

TEST_F(BackdropTest, ASecondLoadReplacesAndRecentres) {
  startEditor();
  ASSERT_TRUE(raster::writeBmp(picture(100, 50, 0xFFAA0000), "a.bmp"));
  ASSERT_TRUE(raster::writeBmp(picture(20, 10, 0xFF00AA00), "b.bmp"));
  load("a.bmp");
  load("b.bmp");
  showNoPanel();
  // 20 x 10 pixels start at 320 - 10 = 310 and 240 - 5 = 235.
  EXPECT_EQ(screenAt(310, 235), 0xFF00AA00u);
  EXPECT_EQ(screenAt(309, 235), kBlack);
  // This point lay inside the first picture, which began at (270, 215), so black shows that
  // nothing of it remains.
  EXPECT_EQ(screenAt(275, 220), kBlack);
}

TEST_F(BackdropTest, TheViewDoesNotMoveIt) {
  startEditor();
  ASSERT_TRUE(raster::writeBmp(picture(40, 40, 0xFF808000), "v.bmp"));
  load("v.bmp");
  holdKeyFor(scan::kD, 20);
  holdKeyFor(scan::kLeft, 10);
  holdKeyFor(scan::kUp, 5);
  showNoPanel();
  // The 40 x 40 picture still spans 300 to 339 and 220 to 259 after the keys; this and the next
  // check are its opposite corners.
  EXPECT_EQ(screenAt(300, 220), 0xFF808000u);
  EXPECT_EQ(screenAt(339, 259), 0xFF808000u);
  EXPECT_EQ(screenAt(340, 259), kBlack);
}

TEST_F(BackdropTest, ItLiesBehindTheShapesAndTheIconSheets) {
  startEditor();
  ASSERT_TRUE(raster::writeBmp(picture(640, 480, 0xFF404040), "full.bmp"));
  load("full.bmp");
  addVertexAt(-20, 0);
  addVertexAt(20, 0);
  // With the vertex marks off, the white pixel at the centre has to come from the shape's line and
  // not from a mark.
  state_->showVertices = 0;
  pointer(630, 300);
  // showNoPanel is not used here, since the interface must be drawn to see what covers what.
  frames(1);
  EXPECT_EQ(screenAt(320, 240), 0xFFFFFFFFu);      // the shape over it
  EXPECT_EQ(screenAt(1 + 2, 425 + 1), 0xFF010102u);  // an icon sheet pixel over it
  EXPECT_EQ(screenAt(100, 300), 0xFF404040u);
  EXPECT_EQ(screenAt(5, 5), 0xFF404040u);  // it covers the status lines
}

TEST_F(BackdropTest, EveryDepthAndBothOrientationsShowUpright) {
  startEditor();
  // Entry 0 is black and the picture does not use it, so an index wrongly read as 0 shows up as a
  // wrong colour.
  const std::vector<raster::Colour> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // 3 x 2 picture: top row red, green, blue; bottom row green, blue, red.
  const std::vector<std::vector<uint32_t>> indices = {{1, 2, 3}, {2, 3, 1}};
  // The two rows differ in every column, so a picture shown upside down fails at once.
  const uint32_t expected[2][3] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}, {0xFF00FF00, 0xFF0000FF, 0xFFFF0000}};
  raster::Image rgb = raster::makeImage(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) rgb.pixels[y * 3 + x] = expected[y][x];
  int n = 0;
  // Loads a file and compares the six screen pixels with the expected picture; the name in the
  // messages tells which format failed.
  auto check = [&](const std::string& name) {
    load(name);
    showNoPanel();
    EXPECT_EQ(state_->spriteHeight, 2) << name;
    // 320 - 1.5 = 318.5 rounds to 319; 240 - 1 = 239.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(screenAt(319 + x, 239 + y), expected[y][x]) << name << " " << x << "," << y;
  };
  for (int bits : {1, 4, 8}) {
    for (bool topDown : {false, true}) {
      // The running number gives each combination of depth and row order its own file.
      const std::string name = "d" + std::to_string(n++) + ".bmp";
      std::vector<raster::Colour> pal = palette;
      std::vector<std::vector<uint32_t>> idx = indices;
      if (bits == 1) {  // two colours only: red and green
        pal = {0xFF0000, 0x00FF00};
        idx = {{0, 1, 0}, {1, 0, 1}};
      }
      writeBytes(name, vexlo_test::paletteBmp(bits, pal, idx, topDown));
      if (bits == 1) {
        // The shared check expects three colours, so the two-colour picture is checked here. With
        // its rows swapped, (319, 239) would be green instead of red.
        load(name);
        showNoPanel();
        EXPECT_EQ(screenAt(319, 239), 0xFFFF0000u) << name;
        EXPECT_EQ(screenAt(320, 239), 0xFF00FF00u) << name;
        EXPECT_EQ(screenAt(319, 240), 0xFF00FF00u) << name;
      } else {
        check(name);
      }
    }
  }
  // These depths store colours without a palette, so writeBmp can write the same picture directly
  // from rgb.
  for (int bits : {24, 32}) {
    for (bool topDown : {false, true}) {
      const std::string name = "d" + std::to_string(n++) + ".bmp";
      ASSERT_TRUE(raster::writeBmp(rgb, name, bits, topDown));
      check(name);
    }
  }
}

TEST_F(BackdropTest, FilesThatCannotBeShownChangeNothing) {
  startEditor();
  ASSERT_TRUE(raster::writeBmp(picture(30, 30, 0xFF123456), "good.bmp"));
  load("good.bmp");
  holdKeyFor(scan::kF8, 1);  // hidden: visibility must stay as it is too
  std::ifstream in("good.bmp", std::ios::binary);
  // The bytes of a file that is known to load; most of the bad files below are this one with a
  // single thing changed or cut off.
  const std::vector<uint8_t> valid((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto withSize = [&](int32_t w, int32_t h) { return vexlo_test::withHeaderSize(valid, w, h); };
  writeBytes("zero-wide.bmp", withSize(0, 30));
  writeBytes("negative-wide.bmp", withSize(-30, 30));
  writeBytes("zero-high.bmp", withSize(30, 0));
  // One pixel more than the largest side that loads, 16384.
  writeBytes("huge.bmp", withSize(16385, 30));
  // The product of these sides is near 2^62, which would overflow a size worked out in 32 bits.
  writeBytes("enormous.bmp", withSize(0x7FFFFFFF, 0x7FFFFFFF));
  writeBytes("text.bmp", std::vector<uint8_t>(40, 'x'));
  // Twenty bytes end inside the headers, as a BMP's file header and 40-byte info header need 54.
  writeBytes("short.bmp", std::vector<uint8_t>(valid.begin(), valid.begin() + 20));
  writeBytes("truncated.bmp", std::vector<uint8_t>(valid.begin(), valid.begin() + 100));
  // The narrowest miss: everything is there but the last byte.
  writeBytes("one-byte-short.bmp", std::vector<uint8_t>(valid.begin(), valid.end() - 1));
  // 354 bytes whose header claims 16,383 x 16,383 pixels: refused before
  // any image is made for it.
  writeBytes("forged.bmp", vexlo_test::forgedHugeBitmap());
  // Run-length data of 10 bytes cannot hold 16,384 x 16,384 pixels.
  std::vector<uint8_t> palette(256 * 4, 0);
  // Both sides are within the limit, so the side check alone would let this through. The data
  // holds three runs of 255 pixels, 765 in all, then the end-of-line and end-of-bitmap codes.
  writeBytes("rle.bmp",
             vexlo_test::assembleBmp(40, 16384, 16384, 8, 1, palette, {255, 1, 255, 1, 255, 1, 0, 0, 0, 1}));
  // A name that exists but is not a file with bytes to read.
  std::filesystem::create_directory("folder.bmp");
  // The state is compared with good.bmp after each name, so the first file to change anything is
  // the one named in the failure.
  for (const char* name : {"missing.bmp", "zero-wide.bmp", "negative-wide.bmp", "zero-high.bmp", "huge.bmp",
                           "enormous.bmp", "text.bmp", "short.bmp", "truncated.bmp", "one-byte-short.bmp",
                           "forged.bmp", "rle.bmp", "folder.bmp"}) {
    load(name);
    EXPECT_EQ(state_->spriteVisible, 0) << name;
    EXPECT_EQ(state_->spriteWidth, 30) << name;
    EXPECT_EQ(state_->spriteHeight, 30) << name;
    // The 30 pixels of good.bmp and the extra column.
    EXPECT_EQ(state_->spriteImage.width, 31) << name;
    EXPECT_EQ(state_->spriteImage.pixels[0], 0xFF123456u) << name;
    EXPECT_EQ(state_->messageText, "") << name;  // refused, not out of memory
  }
}

TEST_F(BackdropTest, SidesUpTo16384PixelsLoadWithTheExtraColumnAndRow) {
  startEditor();
  struct Case {
    int width, height;
    bool loads;
  };
  // Each side is tried at the limit and one past it, with the other side at 1 to keep the images
  // small.
  const Case cases[] = {{16384, 1, true}, {1, 16384, true}, {16385, 1, false}, {1, 16385, false}};
  ASSERT_TRUE(raster::writeBmp(picture(4, 3, 0xFF0000AA), "small.bmp"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // Loaded anew for each case, so a refused file is compared with this 4 x 3 picture and not
    // with what the case before left.
    load("small.bmp");
    // picture() does not serve here: in an image of one row its magenta pixel would fall outside
    // the pixels.
    raster::Image img = raster::makeImage(c.width, c.height);
    ASSERT_EQ(img.width, c.width);
    std::fill(img.pixels.begin(), img.pixels.end(), 0xFF00AA00u);
    ASSERT_TRUE(raster::writeBmp(img, "side.bmp"));
    load("side.bmp");
    if (c.loads) {
      EXPECT_EQ(state_->spriteWidth, c.width);
      EXPECT_EQ(state_->spriteHeight, c.height);
      ASSERT_EQ(state_->spriteImage.width, c.width + 1);
      ASSERT_EQ(state_->spriteImage.height, c.height + 1);
      EXPECT_EQ(state_->spriteImage.pixels.front(), 0xFF00AA00u);
      // The last pixel is the corner where the extra column and the extra row meet.
      EXPECT_EQ(state_->spriteImage.pixels.back(), raster::kMaskColour);
      showNoPanel();
      // For 16384 x 1 the left edge is at 320 - 8192 = -7872 and the row at 239.5, rounded to 240,
      // so column 8192 shows here.
      EXPECT_EQ(screenAt(320, 240), 0xFF00AA00u);  // the middle of the bitmap
    } else {
      EXPECT_EQ(state_->spriteWidth, 4);
      EXPECT_EQ(state_->spriteImage.width, 5);
      EXPECT_EQ(state_->spriteImage.pixels[0], 0xFF0000AAu);
    }
  }
}

TEST_F(BackdropTest, LoadBmpSpriteHandsBackTheImageOrNothing) {
  startEditor();
  ASSERT_TRUE(raster::writeBmp(picture(7, 3, 0xFF0000AA), "s.bmp"));
  // Starts with a size of its own, so the checks below show that the call replaced it.
  raster::Image image = raster::makeImage(2, 2);
  vexlo::LOAD_BMPSPRITE("s.bmp", image);
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.height, 4);
  EXPECT_EQ(image.pixels[0], 0xFF0000AAu);
  EXPECT_EQ(image.pixels[7], raster::kMaskColour);  // the extra column
  // Calling the loader directly fills the given image and leaves the editor's own backdrop hidden.
  EXPECT_EQ(state_->spriteVisible, 0);
  vexlo::LOAD_BMPSPRITE("missing.bmp", image);
  // A failure here empties the image, whereas a failed load through the prompt keeps the old
  // backdrop.
  EXPECT_EQ(image.width, 0);
  EXPECT_TRUE(image.pixels.empty());
  writeBytes("forged.bmp", vexlo_test::forgedHugeBitmap());
  // Fills the image again, so that the forged file has something to clear.
  vexlo::LOAD_BMPSPRITE("s.bmp", image);
  vexlo::LOAD_BMPSPRITE("forged.bmp", image);
  EXPECT_EQ(image.width, 0);
  EXPECT_TRUE(image.pixels.empty());
}

// ---- PNG backdrops.

// A w x h RGBA sprite of one colour with a transparent frame one pixel wide,
// a half-transparent pixel (alpha 127) at (2, 1) and a nearly opaque one
// (alpha 128) at (3, 1), both of another colour.
vexlo_test::PngPicture sprite(int w, int h, uint32_t rgb, bool interlaced = false) {
  vexlo_test::PngPicture p;
  p.width = w;
  p.height = h;
  p.interlaced = interlaced;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool frame = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      uint32_t c = rgb, a = frame ? 0 : 255;
      if (y == 1 && (x == 2 || x == 3)) {
        c = 0x00FF00;
        // The two values lie on either side of the decoder's threshold: alpha below 128 becomes
        // the mask colour, 128 and above an opaque pixel.
        a = x == 2 ? 127 : 128;
      }
      p.samples.insert(p.samples.end(), {static_cast<uint16_t>(c >> 16 & 0xFF), static_cast<uint16_t>(c >> 8 & 0xFF),
                                         static_cast<uint16_t>(c & 0xFF), static_cast<uint16_t>(a)});
    }
  return p;
}

// What the screen must show of a w x h sprite at (left, top) over black.
void expectSpriteOnScreen(int left, int top, int w, int h, uint32_t colour, const std::string& what) {
  // Runs one pixel beyond the sprite on each side, so the extra column at x = w and the extra row
  // at y = h are checked to be transparent.
  for (int y = -1; y <= h; ++y)
    for (int x = -1; x <= w; ++x) {
      const bool inside = x > 0 && y > 0 && x < w - 1 && y < h - 1;
      uint32_t want = inside ? colour : kBlack;
      if (y == 1 && x == 2) want = kBlack;
      if (y == 1 && x == 3) want = 0xFF00FF00u;
      // ASSERT stops at the first wrong pixel; a misplaced sprite would otherwise report
      // thousands.
      ASSERT_EQ(screenAt(left + x, top + y), want) << what << " at " << x << ", " << y;
    }
}

TEST_F(BackdropTest, A100By50PngIsCentredLikeABitmapWithItsTransparentPixelsSkipped) {
  startEditor();
  // Interlaced pictures reach the decoder's rows over several passes, plain ones in a single pass,
  // and both must give the same screen.
  for (bool interlaced : {false, true}) {
    writeBytes("sprite.png", vexlo_test::writePng(sprite(100, 50, 0x3366CC, interlaced)));
    load("sprite.png");
    EXPECT_EQ(state_->spriteVisible, 1);
    EXPECT_EQ(state_->spriteWidth, 100);
    EXPECT_EQ(state_->spriteHeight, 50);
    EXPECT_EQ(state_->spriteImage.width, 101);
    EXPECT_EQ(state_->spriteImage.height, 51);
    EXPECT_EQ(state_->spriteImage.pixels.back(), raster::kMaskColour);
    showNoPanel();
    expectSpriteOnScreen(270, 215, 100, 50, 0xFF3366CCu, interlaced ? "interlaced" : "plain");
  }
}

TEST_F(BackdropTest, APngIsPlacedExactlyWhereABmpOfItsSizeIs) {
  startEditor();
  // Odd sides put the corner on a half pixel, 640 x 480 fills the screen, and 700 x 3 starts at
  // 320 - 350 = -30, so 30 columns are cut off on either side.
  for (const auto& size : {std::array<int, 2>{101, 20}, std::array<int, 2>{7, 9}, std::array<int, 2>{640, 480},
                           std::array<int, 2>{700, 3}}) {
    const std::string what = std::to_string(size[0]) + " x " + std::to_string(size[1]);
    // The same opaque picture as BMP and as PNG (gray, 8 bits).
    raster::Image bmp = raster::makeImage(size[0], size[1]);
    vexlo_test::PngPicture png;
    png.width = size[0];
    png.height = size[1];
    png.colourType = PNG_COLOR_TYPE_GRAY;
    for (size_t i = 0; i < bmp.pixels.size(); ++i) {
      // Grays from 1 to 250, then over again: none is the background's black, and a shift by one
      // pixel changes the screen.
      const uint8_t v = static_cast<uint8_t>(1 + i % 250);
      png.samples.push_back(v);
      bmp.pixels[i] = 0xFF000000u | v * 0x010101u;
    }
    ASSERT_TRUE(raster::writeBmp(bmp, "same.bmp"));
    writeBytes("same.png", vexlo_test::writePng(png));
    load("same.png");
    showNoPanel();
    EXPECT_EQ(state_->spriteWidth, size[0]) << what;
    EXPECT_EQ(state_->spriteHeight, size[1]) << what;
    // A copy, because the BMP is drawn over the same screen next.
    const std::vector<uint32_t> fromPng = raster::screen().pixels;
    load("same.bmp");
    showNoPanel();
    EXPECT_TRUE(raster::screen().pixels == fromPng) << what;
  }
}

TEST_F(BackdropTest, ADroppedPngBecomesTheBackdropAndF8TogglesIt) {
  startEditor();
  writeBytes("drop.png", vexlo_test::writePng(sprite(20, 10, 0xAA0000)));
  // The drop takes the place of F7 and the typed name; the frame after it lets the editor act on
  // it.
  device::script::dropFile("drop.png");
  frames(1);
  EXPECT_EQ(state_->bitmapFileName, "drop.png");
  EXPECT_EQ(state_->spriteVisible, 1);
  EXPECT_EQ(state_->typedFileName, "");  // not read as a shape
  showNoPanel();
  expectSpriteOnScreen(310, 235, 20, 10, 0xFFAA0000u, "dropped");
  holdKeyFor(scan::kF8, 1);
  // Pixel (5, 5) of the sprite, which is in its solid part, so black means the whole backdrop is
  // hidden.
  EXPECT_EQ(screenAt(315, 240), kBlack);
  holdKeyFor(scan::kF8, 1);
  expectSpriteOnScreen(310, 235, 20, 10, 0xFFAA0000u, "shown again");
}

TEST_F(BackdropTest, PngFilesThatCannotBeShownChangeNothing) {
  startEditor();
  writeBytes("good.png", vexlo_test::writePng(sprite(30, 30, 0x123456)));
  load("good.png");
  ASSERT_EQ(state_->spriteImage.width, 31);
  ASSERT_EQ(state_->spriteImage.height, 31);
  holdKeyFor(scan::kF8, 1);  // hidden: visibility must stay as it is too
  std::ifstream in("good.png", std::ios::binary);
  const std::vector<uint8_t> valid((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> badCrc = valid;
  // 8 signature bytes, 8 of length and type and 13 of data put the CRC at 29. The header check
  // does not verify CRCs, so it is libpng that refuses this file.
  badCrc[29] ^= 1;  // IHDR's CRC
  std::vector<uint8_t> wide = valid;
  // IHDR's width is at byte 16 and its height at byte 20, both big-endian.
  vexlo_test::putBe32(wide, 16, 16385);
  std::vector<uint8_t> enormous = valid;
  vexlo_test::putBe32(enormous, 16, 100000);
  vexlo_test::putBe32(enormous, 20, 100000);
  writeBytes("bad-crc.png", badCrc);
  writeBytes("wide.png", wide);
  writeBytes("enormous.png", enormous);
  writeBytes("signature-only.png", std::vector<uint8_t>(valid.begin(), valid.begin() + 8));
  writeBytes("truncated.png", std::vector<uint8_t>(valid.begin(), valid.begin() + valid.size() / 2));
  // The missing byte belongs to IEND's CRC, so the picture data is complete. The load must fail
  // all the same, as the image is handed over only once the file has been read to its end.
  writeBytes("one-byte-short.png", std::vector<uint8_t>(valid.begin(), valid.end() - 1));
  for (const char* name : {"bad-crc.png", "wide.png", "enormous.png", "signature-only.png", "truncated.png",
                           "one-byte-short.png"}) {
    load(name);
    EXPECT_EQ(state_->spriteVisible, 0) << name;
    EXPECT_EQ(state_->spriteWidth, 30) << name;
    EXPECT_EQ(state_->spriteImage.width, 31) << name;
    // Pixel (2, 2) in rows of 31: inside the transparent frame and below the two special pixels of
    // row 1.
    EXPECT_EQ(state_->spriteImage.pixels[31 * 2 + 2], 0xFF123456u) << name;
    EXPECT_EQ(state_->messageText, "") << name;  // refused, not out of memory
  }
  // LOAD_BMPSPRITE reads PNG pictures too, and hands back nothing for these.
  raster::Image image;
  vexlo::LOAD_BMPSPRITE("good.png", image);
  ASSERT_EQ(image.width, 31);
  EXPECT_EQ(image.pixels[31 * 2 + 2], 0xFF123456u);
  vexlo::LOAD_BMPSPRITE("wide.png", image);
  EXPECT_EQ(image.width, 0);
}

}  // namespace
