// Loading BMP files into images: depths, header versions, compressions,
// orientation, the copy limit, the header check against the file's size and
// the result codes for files that cannot be used.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "raster/bmp.h"
#include "raster/bmp_write.h"
#include "raster/image.h"
#include "bmp_fixtures.h"

namespace fs = std::filesystem;
using raster::Colour;
using raster::Image;

namespace {

using vexlo_test::assembleBmp;
using vexlo_test::paletteBmp;
using vexlo_test::put16;
using vexlo_test::put32;

// Palette entries: blue, green, red and a zero (three bytes for the OS/2
// core header), padded with black to `entries`.
std::vector<uint8_t> paletteTable(const std::vector<Colour>& colours, size_t entries, int entryBytes = 4) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i < entries; ++i) {
    const Colour c = i < colours.size() ? colours[i] : 0;
    // A Colour holds red in bits 16 to 23 and blue in the lowest byte, so 0x123456 is stored as 56
    // 34 12, with a closing 0 in four-byte entries.
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
    b.push_back(static_cast<uint8_t>(c >> 16));
    if (entryBytes == 4) b.push_back(0);
  }
  return b;
}

// A bitmap of a kind the decoder reads, with the pixels it must give.
struct Kind {
  const char* name;
  std::vector<uint8_t> bytes;
  int width;
  int height;
  std::vector<Colour> expected;  // rows top first
  // Marks files whose size the header check can work out exactly, so that losing a single byte
  // must get them refused. Run-length files are bound only loosely: 4 x 2 pixels need one byte of
  // data, and the RLE kinds here have ten or more.
  bool uncompressed = true;
};

// Two tests share this list: one loads each kind, the other cuts the last byte off each
// uncompressed one and expects a refusal. The data of an uncompressed kind must therefore end
// exactly with its last padded row; a spare byte at the end would make the shortened file a good
// one.
std::vector<Kind> kindsThatLoad() {
  const std::vector<Colour> rgbk = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // Five pixels of two bits end inside the second byte. The row 1, 2, 3, 0, 1 is packed from the
  // high bits down as 0x6C, 0x40, then two bytes of padding.
  const std::vector<std::vector<uint32_t>> twoBit = {{1, 2, 3, 0, 1}, {3, 3, 2, 1, 0}};
  const std::vector<Colour> twoBitPixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000, 0xFFFF0000,
                                            0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF000000};
  std::vector<Kind> kinds;
  kinds.push_back({"2 bits", paletteBmp(2, rgbk, twoBit), 5, 2, twoBitPixels});
  // paletteBmp takes the rows top first and reverses them itself for a bottom-up file, so both
  // orientations must give the same pixels.
  kinds.push_back({"2 bits top-down", paletteBmp(2, rgbk, twoBit, true), 5, 2, twoBitPixels});
  kinds.push_back({"16 bits top-down", paletteBmp(16, {}, {{0x7C00, 0x03E0}, {0x001F, 0x7FFF}}, true), 2, 2,
                   {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}});
  {
    std::vector<uint8_t> masks, data;
    for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) put32(masks, m);
    // One row of two: red and blue. (SDL widens six bits of green to 0xFE.)
    for (uint32_t v : {0xF800u, 0x001Fu}) put16(data, v);
    kinds.push_back({"16 bits 5-6-5 bit fields", assembleBmp(40, 2, 1, 16, 3, masks, data), 2, 1,
                     {0xFFFF0000, 0xFF0000FF}});
  }
  {
    // OS/2 core header: 16-bit sides, three-byte palette entries.
    std::vector<uint8_t> data = {1, 2, 3, 0, 3, 3, 1, 0};  // bottom row first, padded to 4
    // The last row of the data, 3, 3, 1, is the top one, so the expected pixels begin blue, blue,
    // red.
    kinds.push_back({"8 bits, core header", assembleBmp(12, 3, 2, 8, 0, paletteTable(rgbk, 256, 3), data), 3, 2,
                     {0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF}});
  }
  // Two pixels take 6 bytes, padded to 8. The same bytes serve three header versions, so a
  // difference in the result can only come from how the header is read.
  const std::vector<uint8_t> bgr = {0x56, 0x34, 0x12, 0xCC, 0xBB, 0xAA, 0, 0};  // 2 x 1, padded
  kinds.push_back({"24 bits, core header", assembleBmp(12, 2, 1, 24, 0, {}, bgr), 2, 1, {0xFF123456, 0xFFAABBCC}});
  kinds.push_back({"24 bits, OS/2 2.x header", assembleBmp(64, 2, 1, 24, 0, {}, bgr), 2, 1, {0xFF123456, 0xFFAABBCC}});
  kinds.push_back({"24 bits, V4 header", assembleBmp(108, 2, 1, 24, 0, {}, bgr), 2, 1, {0xFF123456, 0xFFAABBCC}});
  // 32 bits without masks: the fourth byte is no alpha when it is 0 everywhere.
  kinds.push_back({"32 bits, no masks", assembleBmp(40, 2, 1, 32, 0, {}, {0x56, 0x34, 0x12, 0, 0xCC, 0xBB, 0xAA, 0}),
                   2, 1, {0xFF123456, 0xFFAABBCC}});
  {
    // With an alpha mask the fourth byte counts: 0x80 must come back as the alpha of 0x80123456
    // and not be made opaque. assembleBmp fills the header with zeros beyond its first 40 bytes,
    // so the masks have to be set afterwards.
    std::vector<uint8_t> v5 = assembleBmp(124, 2, 1, 32, 3, {}, {0x56, 0x34, 0x12, 0x80, 0xCC, 0xBB, 0xAA, 0xFF});
    // The masks inside the V5 header, from byte 54 on: red, green, blue, alpha.
    const uint32_t masks[] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    for (size_t i = 0; i < 4; ++i) vexlo_test::set32(v5, 54 + 4 * i, masks[i]);
    kinds.push_back({"32 bits, V5 header with alpha mask", v5, 2, 1, {0x80123456, 0xFFAABBCC}});
  }
  // Run-length data, bottom row first: 4 x 2, each row ended by an escape.
  kinds.push_back({"RLE8",
                   assembleBmp(40, 4, 2, 8, 1, paletteTable(rgbk, 256), {4, 1, 0, 0, 2, 2, 2, 3, 0, 0, 0, 1}), 4, 2,
                   {0xFF00FF00, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000},
                   false});
  // A run repeats its two nibbles in turn: {4, 0x12} is 1, 2, 1, 2, the red and green bottom row,
  // and {4, 0x33} is four blue pixels above it.
  kinds.push_back({"RLE4", assembleBmp(40, 4, 2, 4, 2, paletteTable(rgbk, 16), {4, 0x12, 0, 0, 4, 0x33, 0, 0, 0, 1}),
                   4, 2,
                   {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00},
                   false});
  return kinds;
}

// Gives each test an empty directory of its own and removes it afterwards, so tests may use the
// same file names again.
class BmpFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("vexlo_bmp_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before a test loads it. Opening it also empties an earlier file of that name, which
    // the loops below rely on.
    std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  fs::path dir_;
};

// Rows lie one after another, top first, without padding. The coordinates are not checked, so
// callers must stay inside the image.
Colour pixelAt(const Image& img, int x, int y) { return img.pixels[static_cast<size_t>(y) * img.width + x]; }

TEST_F(BmpFiles, PaletteDepthsLoadTheirColoursOpaque) {
  const std::vector<Colour> palette16 = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x123456,
                                         0xFF00FF, 0x808080, 0x010203, 0xA0B0C0, 0x0F0F0F, 0xF0F0F0,
                                         0x111111, 0x222222, 0x333333, 0x444444};
  struct Case {
    int bits;
    std::vector<Colour> palette;
    std::vector<std::vector<uint32_t>> indices;
  };
  // The widths are chosen so that rows do not fill whole 32-bit words: 9 pixels of one bit need
  // two bytes and 5 of four bits need three. This tests the bit order inside a byte as well as the
  // padding.
  const std::vector<Case> cases = {
      {1, {0x000000, 0xFFFFFF}, {{1, 0, 1, 1, 0, 0, 1, 0, 1}, {0, 1, 0, 0, 1, 1, 0, 1, 0}}},
      {4, palette16, {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12, 13, 15}}},
      {8, palette16, {{15, 14, 13}, {3, 2, 1}}},
  };
  for (const Case& c : cases) {
    for (bool topDown : {false, true}) {
      writeBytes("p.bmp", paletteBmp(c.bits, c.palette, c.indices, topDown));
      const int h = static_cast<int>(c.indices.size()), w = static_cast<int>(c.indices[0].size());
      Image img = raster::makeImage(w, h);
      ASSERT_EQ(raster::loadBmpInto(img, path("p.bmp")), raster::kBmpLoaded) << c.bits;
      // paletteBmp writes the fourth byte of each palette entry as 0. The expected colour still
      // has alpha 0xFF, so that byte must not be taken for alpha.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          EXPECT_EQ(pixelAt(img, x, y), 0xFF000000u | c.palette[c.indices[y][x]])
              << c.bits << " bits, topDown " << topDown << " at " << x << "," << y;
    }
  }
}

TEST_F(BmpFiles, SixteenBitFilesLoadFiveBitsAChannel) {
  // X1R5G5B5: pure red, green, blue and white.
  writeBytes("s.bmp", paletteBmp(16, {}, {{0x7C00, 0x03E0}, {0x001F, 0x7FFF}}));
  Image img = raster::makeImage(2, 2);
  ASSERT_EQ(raster::loadBmpInto(img, path("s.bmp")), raster::kBmpLoaded);
  // A full five-bit channel, 31, must widen to 255; a plain shift by three would give 248.
  EXPECT_EQ(pixelAt(img, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(pixelAt(img, 1, 0), 0xFF00FF00u);
  EXPECT_EQ(pixelAt(img, 0, 1), 0xFF0000FFu);
  EXPECT_EQ(pixelAt(img, 1, 1), 0xFFFFFFFFu);
}

TEST_F(BmpFiles, TwentyFourAndThirtyTwoBitFilesRoundTrip) {
  Image src = raster::makeImage(7, 3);
  // The largest product, 20 * 0x030507 = 0x3C648C, stays below the alpha byte, so alpha is 0x80
  // throughout. The channels grow by 3, 5 and 7, which shows up swapped ones. Seven pixels of 24
  // bits are 21 bytes, so those rows also need padding, to 24.
  for (size_t i = 0; i < src.pixels.size(); ++i) src.pixels[i] = 0x80000000u | static_cast<Colour>(i * 0x030507);
  for (int bits : {24, 32}) {
    for (bool topDown : {false, true}) {
      ASSERT_TRUE(raster::writeBmp(src, path("t.bmp"), bits, topDown));
      Image img = raster::makeImage(7, 3);
      ASSERT_EQ(raster::loadBmpInto(img, path("t.bmp")), raster::kBmpLoaded);
      for (size_t i = 0; i < src.pixels.size(); ++i) {
        // 24-bit files have no alpha: the pixels come back opaque.
        const Colour expected = bits == 32 ? src.pixels[i] : (src.pixels[i] | 0xFF000000u);
        EXPECT_EQ(img.pixels[i], expected) << bits << " " << topDown << " " << i;
      }
    }
  }
}

TEST_F(BmpFiles, CopiesAtMostTheImageSizeIntoItsTopLeftCorner) {
  Image src = raster::makeImage(8, 6);
  // Each pixel stores its own place, the row in bits 8 to 15 and the column in the lowest byte, so
  // a wrong value tells where it was copied from: (7, 5) is 0xFF000507.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) src.pixels[y * 8 + x] = 0xFF000000u | static_cast<Colour>(y << 8 | x);
  ASSERT_TRUE(raster::writeBmp(src, path("big.bmp")));

  Image smaller = raster::makeImage(3, 2);
  // The bitmap is cropped, not scaled: the 3 x 2 image gets the first three pixels of the top two
  // rows and keeps its own size.
  ASSERT_EQ(raster::loadBmpInto(smaller, path("big.bmp")), raster::kBmpLoaded);
  EXPECT_EQ(smaller.width, 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixelAt(smaller, x, y), 0xFF000000u | static_cast<Colour>(y << 8 | x));

  Image larger = raster::makeImage(10, 9);
  ASSERT_EQ(raster::loadBmpInto(larger, path("big.bmp")), raster::kBmpLoaded);
  EXPECT_EQ(larger.width, 10);
  EXPECT_EQ(pixelAt(larger, 7, 5), 0xFF000507u);
  EXPECT_EQ(pixelAt(larger, 8, 0), raster::kMaskColour);  // beyond the bitmap: untouched
  EXPECT_EQ(pixelAt(larger, 0, 6), raster::kMaskColour);
}

TEST_F(BmpFiles, FilesThatCannotBeUsedGiveTheirCodeAndLeaveTheImage) {
  Image good = raster::makeImage(4, 4);
  ASSERT_TRUE(raster::writeBmp(good, path("good.bmp")));
  std::ifstream in(path("good.bmp"), std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a vector.
  std::vector<uint8_t> valid((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // Changes only the two size fields, so the headers claim a new size over the pixel data of the 4
  // x 4 file.
  auto withSize = [&](int32_t w, int32_t h) { return vexlo_test::withHeaderSize(valid, w, h); };
  writeBytes("empty.bmp", {});
  writeBytes("text.bmp", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  writeBytes("truncated.bmp", std::vector<uint8_t>(valid.begin(), valid.begin() + 60));
  // Twenty bytes end inside the width field, which covers bytes 18 to 21.
  writeBytes("header-only.bmp", std::vector<uint8_t>(valid.begin(), valid.begin() + 20));
  // This claims 2^60 pixels, a product that would overflow 32-bit arithmetic and might then look
  // small enough to fit.
  writeBytes("enormous.bmp", withSize(1 << 30, 1 << 30));
  writeBytes("wide.bmp", withSize(100000, 4));
  writeBytes("zero.bmp", withSize(0, 4));
  // A directory must give the same code as a missing file, not the one for unreadable contents.
  fs::create_directories(dir_ / "folder.bmp");

  const std::pair<const char*, int> cases[] = {
      {"missing.bmp", raster::kBmpCannotOpen},     {"folder.bmp", raster::kBmpCannotOpen},
      {"empty.bmp", raster::kBmpNotReadable},      {"text.bmp", raster::kBmpNotReadable},
      {"truncated.bmp", raster::kBmpNotReadable},  {"header-only.bmp", raster::kBmpNotReadable},
      {"enormous.bmp", raster::kBmpNotReadable},   {"wide.bmp", raster::kBmpNotReadable},
      {"zero.bmp", raster::kBmpNotReadable},
  };
  for (auto [name, expected] : cases) {
    Image img = raster::makeImage(4, 4);
    // A marker unlike its neighbours: a loader that cleared or refilled the image before it
    // refused the file would wipe it out.
    img.pixels[5] = 0x12345678;
    const std::vector<Colour> before = img.pixels;
    EXPECT_EQ(raster::loadBmpInto(img, path(name)), expected) << name;
    EXPECT_EQ(img.pixels, before) << name;
    EXPECT_EQ(img.width, 4);
  }
}

TEST_F(BmpFiles, EveryKindTheDecoderReadsPassesTheHeaderCheckAndLoadsFromAFileOrMemory) {
  for (const Kind& k : kindsThatLoad()) {
    raster::BmpHeader header;
    // The two sizes are the bytes at hand and the length of the whole file. They are equal here
    // because all of the file is in memory; the header check test below makes them differ.
    EXPECT_TRUE(raster::checkBmpHeader(k.bytes.data(), k.bytes.size(), k.bytes.size(), &header)) << k.name;
    EXPECT_EQ(header.width, k.width) << k.name;
    writeBytes("k.bmp", k.bytes);
    EXPECT_TRUE(raster::checkBmpFile(path("k.bmp"))) << k.name;
    Image fromFile = raster::makeImage(k.width, k.height);
    // Both images start out equal, and both loads must reach the same expected pixels, so reading
    // from a path and from memory cannot drift apart.
    Image fromMemory = fromFile;
    ASSERT_EQ(raster::loadBmpInto(fromFile, path("k.bmp")), raster::kBmpLoaded) << k.name;
    ASSERT_EQ(raster::loadBmpBytesInto(fromMemory, k.bytes.data(), k.bytes.size()), raster::kBmpLoaded) << k.name;
    EXPECT_EQ(fromFile.pixels, k.expected) << k.name;
    EXPECT_EQ(fromMemory.pixels, k.expected) << k.name;
  }
}

TEST_F(BmpFiles, HeadersThatPromiseMoreThanTheFileHoldsAreRefusedAndLeaveTheImage) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  const std::vector<uint8_t> forged = vexlo_test::forgedHugeBitmap();
  // 14 + 40 bytes of headers and 300 of pixels. The claimed sides are within the limit of 16,384,
  // so only the comparison with the file's size can refuse it: the rows would take 49,152 * 16,383
  // bytes, about 805 MB.
  ASSERT_EQ(forged.size(), 354u);
  files.push_back({"354 bytes claiming 16383 x 16383", forged});
  // Every uncompressed kind one byte short: the last row's padding missing.
  for (const Kind& k : kindsThatLoad()) {
    if (k.uncompressed)
      files.push_back({std::string(k.name) + ", one byte short", {k.bytes.begin(), k.bytes.end() - 1}});
  }
  const std::vector<uint8_t> palette256 = paletteTable({0xFF0000}, 256);
  // At no more than 128 pixels a byte, ten bytes can stand for 1,280 pixels, while 16,384 x 16,384
  // would need 2,097,152 bytes. The sides themselves are allowed, so this bound alone must refuse
  // the file.
  const std::vector<uint8_t> tenRunBytes = {255, 1, 255, 1, 255, 1, 0, 0, 0, 1};
  files.push_back({"RLE8 claiming 16384 x 16384", assembleBmp(40, 16384, 16384, 8, 1, palette256, tenRunBytes)});
  files.push_back({"RLE4 claiming 16384 x 16384",
                   assembleBmp(40, 16384, 16384, 4, 2, paletteTable({0xFF0000}, 16), tenRunBytes)});
  files.push_back({"RLE8 top-down", assembleBmp(40, 4, -1, 8, 1, palette256, {4, 1, 0, 1})});
  // Code 1 goes only with 8 bits and code 2 only with 4. Both mismatches are refused, although
  // there is enough data for the four pixels.
  files.push_back({"RLE8 of 4 bits", assembleBmp(40, 4, 1, 4, 1, palette256, {4, 1, 0, 1})});
  files.push_back({"RLE4 of 8 bits", assembleBmp(40, 4, 1, 8, 2, palette256, {4, 1, 0, 1})});
  const std::vector<uint8_t> row24(8, 0x40);  // 2 x 1 at 24 bits, padded
  // Little-endian red, green and blue masks, 0x00FF0000, 0x0000FF00 and 0x000000FF. They are in
  // order, so it is the depth of 24 bits that rules out bit fields.
  const std::vector<uint8_t> masks = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
  files.push_back({"bit fields of 24 bits", assembleBmp(40, 2, 1, 24, 3, masks, row24)});
  files.push_back({"OS/2 2.x Huffman code", assembleBmp(64, 2, 1, 24, 3, {}, row24)});
  for (uint32_t compression : {4u, 5u, 6u, 11u, 0xFFFFFFFFu})
    files.push_back({"compression " + std::to_string(compression), assembleBmp(40, 2, 1, 24, compression, {}, row24)});
  for (uint32_t infoSize : {16u, 39u, 41u, 200u})
    files.push_back({"info header of " + std::to_string(infoSize), assembleBmp(infoSize, 2, 1, 24, 0, {}, row24)});
  // Sixteen bytes hold two pixels even at 64 bits, so the refusal comes from the depth and not
  // from missing rows.
  for (int bits : {0, 3, 15, 48, 64})
    files.push_back({std::to_string(bits) + " bits", assembleBmp(40, 2, 1, bits, 0, {}, std::vector<uint8_t>(16, 0))});
  const std::vector<uint8_t> valid = assembleBmp(40, 2, 1, 24, 0, {}, row24);
  // Changes one field of a copy of a good 62-byte file, so each refusal below can be put down to
  // that field alone.
  auto withField = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = valid;
    vexlo_test::set32(b, at, v);
    return b;
  };
  // Byte 10 holds the pixel data offset. The headers take 54 bytes, so 40 points into them, and
  // the next case, 63, lies past the end.
  files.push_back({"data inside the headers", withField(10, 40)});
  files.push_back({"data beyond the end", withField(10, static_cast<uint32_t>(valid.size()) + 1)});
  files.push_back({"info header size of 4 GB", withField(14, 0xFFFFFFFF)});
  // This height has no positive counterpart in 32 bits, so negating it to count the rows would
  // overflow.
  files.push_back({"height -2^31", withField(22, 0x80000000)});
  // All the rows are there, 16,385 bytes padded to 16,388, so only the limit on a side can refuse
  // this. The next case does the same for a height, top-down.
  files.push_back(
      {"16385 wide, rows present", assembleBmp(40, 16385, 1, 8, 0, palette256, std::vector<uint8_t>(16388))});
  files.push_back(
      {"16385 high, rows present", assembleBmp(40, 1, -16385, 8, 0, palette256, std::vector<uint8_t>(4 * 16385))});
  files.push_back({"core header, height 0", assembleBmp(12, 2, 0, 24, 0, {}, row24)});

  // Each file goes through the header check from memory and from disk, and then through both
  // loaders. The four must agree, since a file that passed a check and then failed to load would
  // mislead the caller.
  for (const auto& [name, bytes] : files) {
    EXPECT_FALSE(raster::checkBmpHeader(bytes.data(), bytes.size(), bytes.size())) << name;
    writeBytes("f.bmp", bytes);
    EXPECT_FALSE(raster::checkBmpFile(path("f.bmp"))) << name;
    Image img = raster::makeImage(3, 3);
    img.pixels[4] = 0x12345678;
    const Image before = img;
    EXPECT_EQ(raster::loadBmpInto(img, path("f.bmp")), raster::kBmpNotReadable) << name;
    EXPECT_EQ(raster::loadBmpBytesInto(img, bytes.data(), bytes.size()), raster::kBmpNotReadable) << name;
    // Both loads above worked on the same image, so this one comparison shows that neither of them
    // changed it.
    EXPECT_EQ(img.pixels, before.pixels) << name;
    EXPECT_EQ(img.width, 3) << name;
  }
}

TEST(BmpHeaderCheck, UncompressedRowsMustFitAndRunLengthDataIsBoundPerByte) {
  // Only the headers are given; the file size says how much data follows.
  struct Case {
    const char* name;
    uint32_t infoSize;
    int32_t width, height;
    int bits;
    uint32_t compression;
    // Bytes said to follow the headers. They are only counted and never allocated, so a case of
    // 805 MB costs nothing. 64 bits keep the products from overflowing.
    uint64_t dataBytes;
    bool passes;
  };
  // Most limits come as a pair, the smallest size that passes and one just too small. For 33
  // pixels of one bit, three padded rows take 24 bytes, and with an unpadded last row 8 + 8 + 5 =
  // 21. For RLE8, 16,384 * 5 / 128 = 640.
  const Case cases[] = {
      // Rows padded to whole 32-bit words: 16,384 x 3 bytes, and 1 bit x 33
      // pixels = 8 bytes a row.
      {"24 bits, widest", 40, 16384, 2, 24, 0, 2 * 49152, true},
      {"24 bits, widest, a byte short", 40, 16384, 2, 24, 0, 2 * 49152 - 1, false},
      {"1 bit, padded rows", 40, 33, -3, 1, 0, 24, true},
      {"1 bit, unpadded last row", 40, 33, -3, 1, 0, 21, false},
      {"core header 24 bits", 12, 16384, 16384, 24, 0, uint64_t{49152} * 16384, true},
      {"core header 24 bits, a byte short", 12, 16384, 16384, 24, 0, uint64_t{49152} * 16384 - 1, false},
      // Run-length data: at most 128 pixels per byte.
      {"RLE8 at the bound", 40, 16384, 5, 8, 1, 640, true},
      {"RLE8 a byte under the bound", 40, 16384, 5, 8, 1, 639, false},
      {"RLE4 at the bound", 40, 16384, 16384, 4, 2, uint64_t{16384} * 128, true},
      {"RLE4 a byte under the bound", 40, 16384, 16384, 4, 2, uint64_t{16384} * 128 - 1, false},
      {"RLE8 without data", 40, 1, 1, 8, 1, 0, false},
  };
  for (const Case& c : cases) {
    // No palette is given even at 1, 4 and 8 bits, and the passing cases show that the header
    // check does not ask for one.
    const std::vector<uint8_t> head = assembleBmp(c.infoSize, c.width, c.height, c.bits, c.compression, {}, {});
    raster::BmpHeader header;
    EXPECT_EQ(raster::checkBmpHeader(head.data(), head.size(), head.size() + c.dataBytes, &header), c.passes) << c.name;
    // Checked for refused cases too: checkBmpHeader must fill in these fields before it turns a
    // file down for having too little data.
    EXPECT_EQ(header.dataOffset, head.size()) << c.name;
    EXPECT_EQ(header.height, c.height) << c.name;
  }
  // Fewer bytes than the headers hold: refused, and nothing is read beyond
  // them (each prefix is a copy of its own size for the address sanitizer).
  for (uint32_t infoSize : {12u, 40u, 124u}) {
    const std::vector<uint8_t> head = assembleBmp(infoSize, 2, 1, 24, 0, {}, {});
    // The check needs no more than kBmpHeaderBytes, even of a longer header, so the loop stops at
    // whichever is smaller.
    const size_t whole = std::min<size_t>(head.size(), raster::kBmpHeaderBytes);
    for (size_t n = 0; n <= whole; ++n) {
      const std::vector<uint8_t> prefix(head.begin(), head.begin() + static_cast<ptrdiff_t>(n));
      // The claimed file size has room for the one row of 8 bytes, so only a prefix that is too
      // short can fail. At n = 0 the vector is empty and its data pointer may be null, which the
      // check must refuse without reading.
      EXPECT_EQ(raster::checkBmpHeader(prefix.data(), n, head.size() + 8), n == whole) << infoSize << " " << n;
    }
  }
}

}  // namespace
