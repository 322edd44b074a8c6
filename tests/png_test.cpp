// PNG loading on the raster core: every colour type, depth and interlacing,
// transparency, the chunks that must change nothing, and damaged, lying and
// inflating files, which are refused before anything large is allocated.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "allocation_probe.h"
#include "png_fixtures.h"
#include "raster/image.h"
#include "raster/png.h"

namespace {

using vexlo_test::expectedPngPixels;
using vexlo_test::handMadePng;
using vexlo_test::pngChunk;
using vexlo_test::PngPicture;
using vexlo_test::scrambledPng;
using vexlo_test::writePng;

// Pixels no loader makes, so any pixel written by mistake shows.
raster::Image patterned(int w, int h) {
  raster::Image img = raster::makeImage(w, h);
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = 0x01000000u | static_cast<uint32_t>(i * 7919u);
  return img;
}

std::string tempFile(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("vexlo_png_test_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Loads the bytes into a patterned image one pixel larger each way, from
// memory and from a file; both must agree. Checks that the extra column and
// row are untouched and returns the picture's pixels.
::testing::AssertionResult loadsAs(const std::vector<uint8_t>& bytes, int w, int h,
                                   const std::vector<uint32_t>& expected) {
  const raster::Image before = patterned(w + 1, h + 1);
  raster::Image image = before;
  const int result = raster::loadPngBytesInto(image, bytes.data(), bytes.size());
  if (result != raster::kPngLoaded) return ::testing::AssertionFailure() << "result " << result;
  const std::string path = tempFile("load.png");
  writeFile(path, bytes);
  raster::Image fromFile = before;
  const int fileResult = raster::loadPngInto(fromFile, path);
  std::remove(path.c_str());
  if (fileResult != raster::kPngLoaded || fromFile.pixels != image.pixels)
    return ::testing::AssertionFailure() << "the file gives another result (" << fileResult << ") or other pixels";
  for (int y = 0; y <= h; ++y)
    for (int x = 0; x <= w; ++x) {
      const size_t i = static_cast<size_t>(y) * (w + 1) + x;
      const uint32_t want = x == w || y == h ? before.pixels[i] : expected[static_cast<size_t>(y) * w + x];
      if (image.pixels[i] != want)
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex << image.pixels[i]
                                             << ", not " << want;
    }
  return ::testing::AssertionSuccess();
}

// The bytes are refused, from memory and from a file, and the image stays
// as it was.
::testing::AssertionResult refused(const std::vector<uint8_t>& bytes) {
  const raster::Image before = patterned(9, 7);
  raster::Image image = before;
  const int result = raster::loadPngBytesInto(image, bytes.data(), bytes.size());
  const std::string path = tempFile("refused.png");
  writeFile(path, bytes);
  raster::Image fromFile = before;
  const int fileResult = raster::loadPngInto(fromFile, path);
  std::remove(path.c_str());
  if (result != raster::kPngNotReadable || fileResult != raster::kPngNotReadable)
    return ::testing::AssertionFailure() << "results " << result << " and " << fileResult;
  if (image.pixels != before.pixels || fromFile.pixels != before.pixels)
    return ::testing::AssertionFailure() << "a refused file changed the image";
  return ::testing::AssertionSuccess();
}

struct Kind {
  int colourType;
  int depth;
};
const Kind kKinds[] = {
    {PNG_COLOR_TYPE_GRAY, 1},      {PNG_COLOR_TYPE_GRAY, 2},       {PNG_COLOR_TYPE_GRAY, 4},
    {PNG_COLOR_TYPE_GRAY, 8},      {PNG_COLOR_TYPE_GRAY, 16},      {PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {PNG_COLOR_TYPE_GRAY_ALPHA, 16}, {PNG_COLOR_TYPE_RGB, 8},      {PNG_COLOR_TYPE_RGB, 16},
    {PNG_COLOR_TYPE_RGB_ALPHA, 8}, {PNG_COLOR_TYPE_RGB_ALPHA, 16}, {PNG_COLOR_TYPE_PALETTE, 1},
    {PNG_COLOR_TYPE_PALETTE, 2},   {PNG_COLOR_TYPE_PALETTE, 4},    {PNG_COLOR_TYPE_PALETTE, 8},
};

// Odd sizes leave Adam7 passes partly empty; 1 x 1 leaves six of them empty.
TEST(PngLoad, EveryColourTypeDepthAndInterlacingGivesTheSamplesPixels) {
  const int sizes[][2] = {{13, 11}, {1, 1}, {9, 2}};
  uint32_t seed = 1;
  for (const Kind& k : kKinds)
    for (bool interlaced : {false, true})
      for (const auto& size : sizes) {
        const PngPicture p = scrambledPng(k.colourType, k.depth, interlaced, size[0], size[1], seed++);
        const std::vector<uint8_t> bytes = writePng(p);
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(loadsAs(bytes, p.width, p.height, expectedPngPixels(p)))
            << "colour type " << k.colourType << ", " << k.depth << " bits, interlaced " << interlaced << ", "
            << size[0] << " x " << size[1];
      }
}

// tRNS: alpha per palette entry (fewer entries than the palette: the rest
// are opaque), one gray value, one RGB colour, compared at the file's depth.
TEST(PngLoad, TransparencyChunksMakeMaskPixels) {
  uint32_t seed = 100;
  for (const Kind& k : kKinds) {
    if (k.colourType == PNG_COLOR_TYPE_GRAY_ALPHA || k.colourType == PNG_COLOR_TYPE_RGB_ALPHA) continue;
    for (bool interlaced : {false, true}) {
      PngPicture p = scrambledPng(k.colourType, k.depth, interlaced, 12, 7, seed++);
      if (k.colourType == PNG_COLOR_TYPE_PALETTE) {
        for (size_t i = 0; i + 1 < p.palette.size() || i == 0; ++i)
          p.paletteAlpha.push_back(static_cast<uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 127 : 128));
        p.samples[5] = 0;  // entry 0 is transparent
      } else {
        // The colour of pixel 5 is transparent; pixel 6 differs from it in
        // its last sample only, and stays opaque.
        const int channels = vexlo_test::pngChannels(k.colourType);
        p.transparent.assign(p.samples.begin() + channels * 5, p.samples.begin() + channels * 6);
        for (int i = 0; i < channels; ++i) p.samples[channels * 6 + i] = p.transparent[i];
        p.samples[channels * 7 - 1] ^= 1;
      }
      const std::vector<uint32_t> expected = expectedPngPixels(p);
      EXPECT_EQ(expected[5], 0xFFFF00FFu);
      if (k.colourType != PNG_COLOR_TYPE_PALETTE) {
        EXPECT_EQ(expected[6] >> 24, 0xFFu);
      }
      EXPECT_TRUE(loadsAs(writePng(p), p.width, p.height, expected))
          << "colour type " << k.colourType << ", " << k.depth << " bits, interlaced " << interlaced;
    }
  }
}

TEST(PngLoad, AlphaBelowHalfIsTheMaskColourAndTheRestIsOpaque) {
  struct Case {
    int depth;
    uint16_t alpha;
    uint32_t expected;
  };
  const Case cases[] = {
      {8, 0, 0xFFFF00FF},      {8, 127, 0xFFFF00FF},     {8, 128, 0xFF123456},     {8, 255, 0xFF123456},
      {16, 0x7FFF, 0xFFFF00FF}, {16, 0x8000, 0xFF123456}, {16, 0xFFFF, 0xFF123456},
  };
  for (const Case& c : cases) {
    PngPicture p;
    p.bitDepth = c.depth;
    const uint16_t scale = c.depth == 16 ? 0x101 : 1;
    p.samples = {static_cast<uint16_t>(0x12 * scale), static_cast<uint16_t>(0x34 * scale),
                 static_cast<uint16_t>(0x56 * scale), c.alpha};
    EXPECT_TRUE(loadsAs(writePng(p), 1, 1, {c.expected})) << c.depth << " bits, alpha " << c.alpha;
  }
  // An opaque magenta pixel is read as it is: it is the mask colour, which
  // drawing skips as in a BMP picture.
  PngPicture magenta;
  magenta.colourType = PNG_COLOR_TYPE_RGB;
  magenta.samples = {255, 0, 255};
  EXPECT_TRUE(loadsAs(writePng(magenta), 1, 1, {0xFFFF00FF}));
}

// gAMA, sRGB and compressed text must not change a pixel: the samples are
// taken raw, on every device alike.
TEST(PngLoad, GammaAndColourChunksChangeNothing) {
  PngPicture p = scrambledPng(PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 6, 5, 7);
  const std::vector<uint32_t> expected = expectedPngPixels(p);
  for (double gamma : {0.1, 0.45455, 2.2}) {
    p.gamma = gamma;
    p.colourProfile = gamma == 0.45455;  // sRGB's own gamma
    EXPECT_TRUE(loadsAs(writePng(p), 6, 5, expected)) << gamma;
  }
}

TEST(PngLoad, ASmallerImageTakesTheTopLeftCornerAndALargerOneKeepsTheRest) {
  for (bool interlaced : {false, true}) {
    const PngPicture p = scrambledPng(PNG_COLOR_TYPE_RGB_ALPHA, 8, interlaced, 10, 8, 3);
    const std::vector<uint8_t> bytes = writePng(p);
    const std::vector<uint32_t> all = expectedPngPixels(p);
    for (const auto& size : {std::array<int, 2>{4, 3}, std::array<int, 2>{1, 1}, std::array<int, 2>{10, 3},
                             std::array<int, 2>{3, 8}, std::array<int, 2>{15, 4}}) {
      const raster::Image before = patterned(size[0], size[1]);
      raster::Image image = before;
      ASSERT_EQ(raster::loadPngBytesInto(image, bytes.data(), bytes.size()), raster::kPngLoaded);
      ASSERT_EQ(image.width, size[0]);
      ASSERT_EQ(image.height, size[1]);
      for (int y = 0; y < size[1]; ++y)
        for (int x = 0; x < size[0]; ++x) {
          const size_t i = static_cast<size_t>(y) * size[0] + x;
          const uint32_t want = x < 10 && y < 8 ? all[static_cast<size_t>(y) * 10 + x] : before.pixels[i];
          ASSERT_EQ(image.pixels[i], want) << size[0] << " x " << size[1] << " at " << x << ", " << y;
        }
    }
  }
}

TEST(PngLoad, EveryShorterPrefixOfAFileIsRefused) {
  for (bool interlaced : {false, true}) {
    const std::vector<uint8_t> bytes = writePng(scrambledPng(PNG_COLOR_TYPE_PALETTE, 4, interlaced, 7, 6, 9));
    for (size_t n = 0; n < bytes.size(); ++n) {
      const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + n);
      EXPECT_TRUE(refused(prefix)) << n << " of " << bytes.size() << " bytes, interlaced " << interlaced;
    }
  }
}

// libpng's writer makes no such file; a reader meets them. They read as
// opaque black, whatever tRNS says of the palette's entries.
TEST(PngLoad, IndicesBeyondThePaletteAreOpaqueBlack) {
  const std::vector<uint8_t> raw = {0, 0, 1, 0, 2, 255};
  std::vector<uint8_t> packed(compressBound(raw.size()));
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress(packed.data(), &packedSize, raw.data(), raw.size()), Z_OK);
  packed.resize(packedSize);
  const std::vector<uint8_t> bytes = handMadePng(
      2, 2, 8, 3, {pngChunk("PLTE", {10, 20, 30, 40, 50, 60}), pngChunk("tRNS", {0, 200}), pngChunk("IDAT", packed)});
  EXPECT_TRUE(loadsAs(bytes, 2, 2, {0xFFFF00FF, 0xFF28323C, 0xFF000000, 0xFF000000}));
}

// Offsets in a file written by writePng: the signature, then IHDR (length at
// 8, type at 12, data at 16, CRC at 29), then the chunks that follow.
TEST(PngLoad, DamagedFilesAreRefused) {
  const PngPicture picture = scrambledPng(PNG_COLOR_TYPE_PALETTE, 8, false, 8, 8, 4);
  const std::vector<uint8_t> good = writePng(picture);
  ASSERT_TRUE(loadsAs(good, 8, 8, expectedPngPixels(picture)));
  auto chunkAt = [&](const char* type) {
    for (size_t at = 8; at + 8 <= good.size();) {
      if (std::memcmp(good.data() + at + 4, type, 4) == 0) return at;
      at += 12 + (static_cast<size_t>(good[at]) << 24 | good[at + 1] << 16 | good[at + 2] << 8 | good[at + 3]);
    }
    ADD_FAILURE() << "no " << type;
    return size_t{0};
  };
  struct Damage {
    const char* what;
    size_t at;
    uint8_t xorWith;
  };
  const size_t idat = chunkAt("IDAT");
  const size_t idatLength = good[idat + 2] << 8 | good[idat + 3];
  const Damage damages[] = {
      {"signature", 1, 0x20},
      {"IHDR's CRC", 29, 0x01},
      {"IHDR's length", 11, 0x01},
      {"bit depth 7", 24, 0x0F},
      {"colour type 5", 25, 0x06},
      {"compression method", 26, 0x01},
      {"filter method", 27, 0x01},
      {"interlace method 2", 28, 0x02},
      {"PLTE's CRC", chunkAt("PLTE") + 8 + 3 * 256, 0x80},
      {"IDAT's CRC", idat + 8 + idatLength, 0x01},
      {"a byte of the zlib stream", idat + 8 + idatLength / 2, 0xFF},
      {"the zlib stream's header", idat + 8, 0x0F},
      {"the zlib stream's checksum", idat + 8 + idatLength - 1, 0x01},
      {"IEND's type", chunkAt("IEND") + 5, 0x20},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> bad = good;
    bad[d.at] ^= d.xorWith;
    EXPECT_TRUE(refused(bad)) << d.what;
  }
  // A filter type beyond 4 in the first row: the stream itself rebuilt.
  std::vector<uint8_t> raw(8 * 9, 0);
  raw[0] = 5;
  std::vector<uint8_t> packed(compressBound(raw.size()));
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress(packed.data(), &packedSize, raw.data(), raw.size()), Z_OK);
  packed.resize(packedSize);
  EXPECT_TRUE(refused(handMadePng(8, 8, 8, 0, {pngChunk("IDAT", packed)})));
  // A palette picture without its palette.
  raw[0] = 0;
  packed.resize(compressBound(raw.size()));
  packedSize = packed.size();
  ASSERT_EQ(compress(packed.data(), &packedSize, raw.data(), raw.size()), Z_OK);
  packed.resize(packedSize);
  EXPECT_TRUE(refused(handMadePng(8, 8, 8, 3, {pngChunk("IDAT", packed)})));
  // Data for fewer rows than the header names, in a complete stream.
  packed.resize(compressBound(raw.size()));
  packedSize = packed.size();
  ASSERT_EQ(compress(packed.data(), &packedSize, raw.data(), 9 * 4), Z_OK);
  packed.resize(packedSize);
  EXPECT_TRUE(refused(handMadePng(8, 8, 8, 0, {pngChunk("IDAT", packed)})));
  // The same stream for a picture of 8 x 4 loads: the files above were
  // refused for their damage alone.
  EXPECT_TRUE(loadsAs(handMadePng(8, 4, 8, 0, {pngChunk("IDAT", packed)}), 8, 4, std::vector<uint32_t>(32, 0xFF000000)));
}

// A picture whose data cannot fill it, and one that does, for sides at and
// beyond the limit: the header and the compressed data's size are checked
// before anything of the picture's size is allocated.
TEST(PngLoad, LyingSizesAndDecompressionBombsAreRefusedWithoutALargeAllocation) {
  // All-zero rows of a 16,384 x 16,384 RGBA picture (1 GiB of data), of
  // which the file holds the first megabyte, compressed to about a
  // kilobyte: a small file that would inflate to a huge image.
  std::vector<uint8_t> zeros(1 << 20, 0);
  std::vector<uint8_t> packed(compressBound(zeros.size()));
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress2(packed.data(), &packedSize, zeros.data(), zeros.size(), 9), Z_OK);
  packed.resize(packedSize);
  const std::vector<uint8_t> idat = pngChunk("IDAT", packed);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"16,384 x 16,384 RGBA from a kilobyte", handMadePng(16384, 16384, 8, 6, {idat})},
      {"the same interlaced", handMadePng(16384, 16384, 8, 6, {idat}, 1)},
      {"16,384 x 16,384 of 1-bit gray from a kilobyte", handMadePng(16384, 16384, 1, 0, {idat})},
      {"16,385 x 1", handMadePng(16385, 1, 8, 0, {idat})},
      {"1 x 16,385", handMadePng(1, 16385, 8, 0, {idat})},
      {"100,000 x 100,000", handMadePng(100000, 100000, 8, 6, {idat})},
      {"0 x 5", handMadePng(0, 5, 8, 0, {idat})},
      {"2^31 x 1", handMadePng(0x80000000u, 1, 8, 0, {idat})},
      {"4,000 x 4,000 without IDAT", handMadePng(4000, 4000, 8, 2, {})},
  };
  for (const Case& c : cases) {
    raster::PngHeader header;
    EXPECT_FALSE(raster::checkPngBytes(c.bytes.data(), c.bytes.size(), &header)) << c.what;
    allocation_probe::resetLargest();
    EXPECT_TRUE(refused(c.bytes)) << c.what;
    EXPECT_LT(allocation_probe::largest(), size_t{1} << 20) << c.what;
  }
  // At the limit with enough data, a picture is read: 16,384 x 1 and
  // 1 x 16,384 (the megabyte of zeros covers their rows).
  for (const auto& size : {std::array<uint32_t, 2>{16384, 1}, std::array<uint32_t, 2>{1, 16384}}) {
    const std::vector<uint8_t> bytes = handMadePng(size[0], size[1], 8, 0, {idat});
    raster::PngHeader header;
    ASSERT_TRUE(raster::checkPngBytes(bytes.data(), bytes.size(), &header));
    EXPECT_EQ(header.width, size[0]);
    EXPECT_EQ(header.height, size[1]);
    raster::Image image = raster::makeImage(static_cast<int>(size[0]), static_cast<int>(size[1]));
    // The stream holds more than the picture; libpng warns and reads it.
    EXPECT_EQ(raster::loadPngBytesInto(image, bytes.data(), bytes.size()), raster::kPngLoaded);
    EXPECT_EQ(image.pixels.back(), 0xFF000000u);
  }
}

// Compressed chunks other than the image data are never inflated: a colour
// profile that would inflate to 256 MiB is skipped unread.
TEST(PngLoad, AColourProfileBombIsSkippedUnread) {
  std::vector<uint8_t> zeros(64u << 20, 0);
  std::vector<uint8_t> packed(compressBound(zeros.size()));
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress2(packed.data(), &packedSize, zeros.data(), zeros.size(), 9), Z_OK);
  packed.resize(packedSize);
  zeros = {};
  std::vector<uint8_t> iccp = {'b', 'o', 'm', 'b', 0, 0};
  iccp.insert(iccp.end(), packed.begin(), packed.end());
  std::vector<uint8_t> ztxt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  ztxt.insert(ztxt.end(), packed.begin(), packed.end());
  const std::vector<uint8_t> raw = {0, 1, 2, 0, 3, 4};
  packed.assign(compressBound(raw.size()), 0);
  packedSize = packed.size();
  ASSERT_EQ(compress(packed.data(), &packedSize, raw.data(), raw.size()), Z_OK);
  packed.resize(packedSize);
  const std::vector<uint8_t> bytes =
      handMadePng(2, 2, 8, 0, {pngChunk("iCCP", iccp), pngChunk("IDAT", packed), pngChunk("zTXt", ztxt)});
  allocation_probe::resetLargest();
  EXPECT_TRUE(loadsAs(bytes, 2, 2, {0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404}));
  EXPECT_LT(allocation_probe::largest(), size_t{1} << 20);
}

// Allocations fail from a size on: the copy of a large image, the buffer of
// an interlaced picture, zlib's window, zlib's state.
TEST(PngLoad, RunningOutOfMemoryIsToldApartAndChangesNothing) {
  struct Case {
    bool interlaced;
    int width, height;  // of the image loaded into
    size_t limit;
  };
  const Case cases[] = {{true, 301, 201, 200000}, {true, 2, 2, 100000}, {false, 2, 2, 20000}, {false, 301, 201, 5000}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = writePng(scrambledPng(PNG_COLOR_TYPE_RGB, 8, c.interlaced, 300, 200, 5));
    const raster::Image before = patterned(c.width, c.height);
    raster::Image image = before;
    int result, refusals;
    {
      allocation_probe::FailingFrom failing(c.limit);
      result = raster::loadPngBytesInto(image, bytes.data(), bytes.size());
      refusals = allocation_probe::refusals();
    }
    EXPECT_EQ(result, raster::kPngNoMemory) << c.limit;
    EXPECT_GT(refusals, 0) << c.limit;
    EXPECT_EQ(image.pixels, before.pixels) << c.limit;
    EXPECT_EQ(raster::loadPngBytesInto(image, bytes.data(), bytes.size()), raster::kPngLoaded) << c.limit;
  }
}

TEST(PngLoad, MissingFilesAndFoldersCannotBeOpened) {
  raster::Image image = patterned(2, 2);
  EXPECT_EQ(raster::loadPngInto(image, tempFile("missing.png")), raster::kPngCannotOpen);
  EXPECT_EQ(raster::loadPngInto(image, std::filesystem::temp_directory_path().string()), raster::kPngCannotOpen);
  EXPECT_FALSE(raster::checkPngFile(tempFile("missing.png")));
  EXPECT_EQ(raster::loadPngBytesInto(image, nullptr, 0), raster::kPngNotReadable);
}

}  // namespace
