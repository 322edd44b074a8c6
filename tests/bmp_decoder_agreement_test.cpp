// The plain C++ BMP decoder (the browser's) against SDL's (the desktop's):
// on many generated files, every depth, header version, compression, palette
// size and set of masks, plus damaged copies of them, both must give the
// same result code and the same pixels, so a backdrop looks the same on every
// device.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <random>
#include <vector>

#include "bmp_decode.h"
#include "bmp_fixtures.h"
#include "raster/bmp.h"
#include "raster/image.h"

namespace {

using vexlo_test::assembleBmp;
using vexlo_test::put32;
using vexlo_test::set32;

// The four channel masks of one bit-field file. A 40-byte header carries only r, g and b, and a
// 52-byte one has no room for a, so randomBitmap writes a only from 56 bytes on.
struct MaskSet {
  uint32_t r, g, b, a;
};

// Masks of SDL's formats, masks it does not know, and none at all.
const MaskSet kMasks16[] = {
    {0x7C00, 0x03E0, 0x001F, 0},      {0xF800, 0x07E0, 0x001F, 0},      {0x0F00, 0x00F0, 0x000F, 0xF000},
    {0x7C00, 0x03E0, 0x001F, 0x8000}, {0x003F, 0x07C0, 0xF800, 0},      {0x001F, 0x07E0, 0xF800, 0},
    {0xF000, 0x0F00, 0x00F0, 0x000F}, {0x0F00, 0x00F0, 0x000F, 0},      {0, 0, 0, 0},
    {0x00FF, 0xFF00, 0, 0},           {0x7C00, 0x03E0, 0x001F, 0x0001}, {0, 0x03E0, 0x001F, 0x8000},
};
// Not every channel is a byte wide: ten-bit colours, a four-bit alpha and a twelve-bit red make
// both decoders scale a channel to eight bits in the same way.
const MaskSet kMasks32[] = {
    {0x00FF0000, 0x0000FF00, 0x000000FF, 0},          {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
    {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF},
    {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, {0x0000FF00, 0x00FF0000, 0xFF000000, 0},
    {0, 0, 0, 0},                                     {0, 0, 0, 0xFF000000},
    {0x00FF0000, 0x0000FF00, 0x000000FF, 0x0F000000}, {0x0FFF0000, 0x0000FF00, 0x000000FF, 0},
};

std::vector<uint8_t> randomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> out(n);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Run-length data: runs, absolute runs and escapes mixed at random, usually
// closed by the end-of-bitmap code.
std::vector<uint8_t> runLengthData(std::mt19937& rng) {
  std::vector<uint8_t> d;
  const int pieces = static_cast<int>(rng() % 12);
  for (int i = 0; i < pieces; ++i) {
    switch (rng() % 5) {
      case 0:
      case 1:
        // The count is 1 to 12, never 0, because a leading 0 marks an escape or an absolute run.
        d.push_back(static_cast<uint8_t>(1 + rng() % 12));
        d.push_back(static_cast<uint8_t>(rng()));
        break;
      case 2: {
        // Absolute runs start at 3, since 0, 1 and 2 after a zero byte are the escape codes. No
        // pad byte follows an odd n: the stream need not be tidy, the decoders only have to agree
        // on it.
        const uint8_t n = static_cast<uint8_t>(3 + rng() % 9);
        d.push_back(0);
        d.push_back(n);
        for (int k = 0; k < n; ++k) d.push_back(static_cast<uint8_t>(rng()));
        break;
      }
      case 3:
        d.insert(d.end(), {0, 0});
        break;
      case 4:
        // The "move" escape: 0 to 3 pixels right and 0 to 2 rows on. Braces evaluate left to
        // right, so a seed gives the same bytes with every compiler.
        d.insert(d.end(), {0, 2, static_cast<uint8_t>(rng() % 4), static_cast<uint8_t>(rng() % 3)});
        break;
    }
  }
  if (rng() % 8 != 0) d.insert(d.end(), {0, 1});
  // The header check wants a byte of data for every 128 pixels.
  d.resize(std::max<size_t>(d.size(), 8), 0);
  return d;
}

std::vector<uint8_t> randomBitmap(std::mt19937& rng) {
  static const uint32_t kInfoSizes[] = {12, 40, 52, 56, 64, 108, 124};
  static const int kDepths[] = {1, 2, 4, 8, 16, 24, 32};
  const uint32_t infoSize = kInfoSizes[rng() % 7];
  const int bits = kDepths[rng() % 7];
  uint32_t compression = 0;
  if (infoSize != 12) {
    if ((bits == 8 || bits == 4) && rng() % 2 == 0) compression = bits == 8 ? 1 : 2;
    // Code 3 means bit fields except in the 64-byte OS/2 header, where it is Huffman coding, which
    // is refused.
    if ((bits == 16 || bits == 32) && infoSize != 64 && rng() % 2 == 0) compression = 3;
  }
  // At most 9 x 7 pixels, so the 10 x 8 images the results are read from keep untouched pixels at
  // the right and bottom, and these are compared too.
  const int32_t width = static_cast<int32_t>(1 + rng() % 9);
  int32_t height = static_cast<int32_t>(1 + rng() % 7);
  // Top-down rows need a signed 32-bit height, which the core header lacks, and are refused for
  // run-length data.
  if (infoSize != 12 && compression != 1 && compression != 2 && rng() % 3 == 0) height = -height;

  std::vector<uint8_t> table;
  uint32_t coloursUsed = 0;
  if (bits <= 8) {
    const uint32_t full = 1u << bits;
    const uint32_t choices[] = {0, full, 1 + static_cast<uint32_t>(rng() % full), full + 1};
    coloursUsed = choices[rng() % 4];
    // A count of full + 1 still gets only full entries: an 8-bit file then claims 257 colours and
    // holds 256. A count of 0 stands for the full palette.
    const size_t entries = coloursUsed == 0 ? full : std::min(coloursUsed, full);
    table = randomBytes(rng, entries * (infoSize == 12 ? 3 : 4));
  }
  MaskSet masks{};
  if (compression == 3) {
    masks = bits == 16 ? kMasks16[rng() % std::size(kMasks16)] : kMasks32[rng() % std::size(kMasks32)];
    // After a 40-byte header the masks stand where a palette would, so the pixel data starts at 14
    // + 40 + 12 = 66. Longer headers have their own mask fields, filled in after assembly.
    if (infoSize == 40) {
      put32(table, masks.r);
      put32(table, masks.g);
      put32(table, masks.b);
    }
  }
  std::vector<uint8_t> data;
  if (compression == 1 || compression == 2) {
    data = runLengthData(rng);
  } else {
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32
    // * 4 = 16 bytes.
    const size_t rowBytes = (static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32 * 4;
    data = randomBytes(rng, rowBytes * static_cast<size_t>(std::abs(height)) + rng() % 3);
    // Most 32-bit files without masks have no alpha at all.
    if (bits == 32 && rng() % 2 == 0) {
      for (size_t i = 3; i < data.size(); i += 4) data[i] = 0;
    }
  }
  std::vector<uint8_t> file = assembleBmp(infoSize, width, height, bits, compression, table, data);
  // assembleBmp leaves the colour count 0. In a core header's file byte 46 lies beyond the header,
  // so writing there would damage the palette or pixels.
  if (infoSize != 12) set32(file, 46, coloursUsed);
  if (compression == 3 && infoSize >= 52) {
    set32(file, 54, masks.r);
    set32(file, 58, masks.g);
    set32(file, 62, masks.b);
    if (infoSize >= 56) set32(file, 66, masks.a);
  }
  return file;
}

// The header fields that choose the decoder's path, for failure messages.
std::string describe(const std::vector<uint8_t>& f) {
  // Damaged files can end anywhere, so a field that is not wholly there prints as 0 instead of
  // being read past the end.
  auto at32 = [&](size_t i) { return i + 4 <= f.size() ? f[i] | f[i + 1] << 8 | f[i + 2] << 16 | static_cast<uint32_t>(f[i + 3]) << 24 : 0u; };
  char text[200];
  std::snprintf(text, sizeof text, "%zu bytes, info %u, %dx%d, bits %u, compression %u, colours %u, masks %x %x %x %x",
                f.size(), at32(14), static_cast<int>(at32(18)), static_cast<int>(at32(22)), at32(28) & 0xFFFF,
                at32(30), at32(46), at32(54), at32(58), at32(62), at32(66));
  return text;
}

// The pixels are kept for refused files as well, so the tests also see whether both decoders leave
// the image in the same state.
struct Result {
  int code;
  std::vector<raster::Colour> pixels;
};

Result withSdl(const std::vector<uint8_t>& file) {
  raster::Image image = raster::makeImage(10, 8);
  const int code = raster::loadBmpBytesInto(image, file.data(), file.size());
  return {code, image.pixels};
}

// The starting image must have the same size as in withSdl, or the pixel vectors could never be
// equal.
Result withPlainDecoder(const std::vector<uint8_t>& file) {
  raster::Image image = raster::makeImage(10, 8);
  const int code = raster::decodeBmp(image, file.data(), file.size());
  return {code, image.pixels};
}

TEST(BmpDecoderAgreement, GeneratedFilesDecodeAsSdlDecodesThem) {
  std::mt19937 rng(20261215);
  int loaded = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::vector<uint8_t> file = randomBitmap(rng);
    const Result sdl = withSdl(file);
    const Result plain = withPlainDecoder(file);
    ASSERT_EQ(plain.code, sdl.code) << "file " << i << ": " << describe(file);
    ASSERT_EQ(plain.pixels, sdl.pixels) << "file " << i << ": " << describe(file);
    loaded += sdl.code == raster::kBmpLoaded;
  }
  // Without this the test would also pass if both decoders refused everything.
  EXPECT_GT(loaded, 10000);  // most files are good ones
}

TEST(BmpDecoderAgreement, DamagedFilesDecodeAsSdlDecodesThem) {
  std::mt19937 rng(1213);
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> file = randomBitmap(rng);
    const int flips = 1 + static_cast<int>(rng() % 4);
    // Two hits may fall on the same byte, or write the value already there, so a few copies stay
    // whole.
    for (int k = 0; k < flips; ++k) file[rng() % file.size()] = static_cast<uint8_t>(rng());
    // A quarter of the files are also cut, to between 1 byte and their full length, never to
    // nothing.
    if (rng() % 4 == 0) file.resize(rng() % file.size() + 1);
    const Result sdl = withSdl(file);
    const Result plain = withPlainDecoder(file);
    ASSERT_EQ(plain.code, sdl.code) << "file " << i << ": " << describe(file);
    ASSERT_EQ(plain.pixels, sdl.pixels) << "file " << i << ": " << describe(file);
  }
}

}  // namespace
