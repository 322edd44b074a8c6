// Writes the BMP fuzz target's seed files into the folder given: small
// bitmaps of every depth the loader reads, bottom-up and top-down, the
// header versions, both run-length compressions and the forged file the
// header check exists for.
//
//   bmp_fuzz_seeds FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "../bmp_fixtures.h"

namespace {

using vexlo_test::assembleBmp;
using vexlo_test::paletteBmp;

// Channel bytes come from multiplying the index and keeping the low eight bits: entry 3 gives 111,
// 17 (273 - 256) and 159. As 37 is odd, the first byte never repeats within 256 entries. A fourth
// byte, always zero, is added only for four-byte entries.
std::vector<uint8_t> palette(size_t entries, int entryBytes = 4) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i < entries; ++i) {
    b.push_back(static_cast<uint8_t>(i * 37));
    b.push_back(static_cast<uint8_t>(i * 91));
    b.push_back(static_cast<uint8_t>(i * 53));
    if (entryBytes == 4) b.push_back(0);
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  int failures = 0;
  // A seed that can't be written is counted and the rest are still tried; the exit status then
  // becomes 1. The folder must already exist, since fopen creates no folders.
  auto seed = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (f == nullptr) {
      ++failures;
      return;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test so the file is closed even after a short write, and because
    // buffered data may fail only when flushed here.
    if (std::fclose(f) != 0 || !written) ++failures;
  };

  const std::vector<raster::Colour> colours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFF00FF,
                                               0x808080, 0x123456, 0xA0B0C0, 0x0F0F0F, 0xF0F0F0, 0x111111,
                                               0x222222, 0x333333, 0x444444, 0x555555};
  const std::vector<std::vector<uint32_t>> indices = {{1, 0, 1, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 0, 1}};
  for (int bits : {1, 2, 4, 8}) {
    const size_t entries = bits == 1 ? 2 : bits == 2 ? 4 : 16;
    const std::vector<raster::Colour> used(colours.begin(), colours.begin() + static_cast<ptrdiff_t>(entries));
    std::vector<std::vector<uint32_t>> values = indices;
    // The remainder keeps every index inside the palette: 0 and 1 become 1 and 0 with two entries,
    // 3 and 0 with four, 3 and 8 with sixteen.
    for (auto& row : values)
      for (auto& v : row) v = (v * 5 + 3) % entries;
    for (bool topDown : {false, true})
      seed(std::to_string(bits) + (topDown ? "-top-down" : "") + ".bmp", paletteBmp(bits, used, values, topDown));
  }
  seed("16.bmp", paletteBmp(16, {}, {{0x7C00, 0x03E0, 0x001F}, {0x7FFF, 0x0000, 0x7C1F}}));
  seed("16-top-down.bmp", paletteBmp(16, {}, {{0x7C00, 0x03E0, 0x001F}, {0x7FFF, 0x0000, 0x7C1F}}, true));

  // Three pixels take 9 bytes, so each row ends in three zeros to reach a multiple of four.
  const std::vector<uint8_t> rgb = {0x56, 0x34, 0x12, 0xFF, 0x00, 0xFF, 0xCC, 0xBB, 0xAA, 0, 0, 0,
                                    0x01, 0x02, 0x03, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0, 0};
  seed("24.bmp", assembleBmp(40, 3, 2, 24, 0, {}, rgb));
  seed("24-top-down.bmp", assembleBmp(40, 3, -2, 24, 0, {}, rgb));
  seed("24-core.bmp", assembleBmp(12, 3, 2, 24, 0, {}, rgb));
  seed("24-v4.bmp", assembleBmp(108, 3, 2, 24, 0, {}, rgb));
  std::vector<uint8_t> argb;
  for (int i = 0; i < 6; ++i)
    for (uint8_t v : {static_cast<uint8_t>(i * 40), static_cast<uint8_t>(255 - i * 40), uint8_t{0x7F}, uint8_t{0x80}})
      argb.push_back(v);
  seed("32.bmp", assembleBmp(40, 3, 2, 32, 0, {}, argb));
  std::vector<uint8_t> masks;
  for (uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) vexlo_test::put32(masks, m);
  std::vector<uint8_t> v5 = assembleBmp(124, 3, -2, 32, 3, {}, argb);
  // Offset 54 is the 14-byte file header plus 40: in this longer header the four masks are fields
  // of the header itself, so they overwrite bytes and insert none.
  for (size_t i = 0; i < masks.size(); ++i) v5[54 + i] = masks[i];
  seed("32-v5-bit-fields-top-down.bmp", v5);
  // With a 40-byte header the masks follow it, so they go in the palette's place: 0xF800, 0x07E0
  // and 0x001F, low byte first.
  seed("16-bit-fields.bmp",
       assembleBmp(40, 2, 1, 16, 3, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, {0x00, 0xF8, 0x1F, 0x00}));

  // Run-length data, bottom row first: runs, an absolute run, the end of
  // line, a delta and the end of the bitmap.
  seed("rle8.bmp", assembleBmp(40, 6, 3, 8, 1, palette(256),
                               {6, 1, 0, 0, 0, 3, 2, 3, 4, 0, 3, 5, 0, 0, 0, 2, 1, 0, 2, 6, 0, 1}));
  // Each byte holds two pixels: 6, 0x12 draws 1 2 1 2 1 2. The absolute run of four fills two
  // bytes, so it needs no padding, and 2, 0x77 completes that row's six.
  seed("rle4.bmp", assembleBmp(40, 6, 3, 4, 2, palette(16),
                               {6, 0x12, 0, 0, 0, 4, 0x34, 0x56, 2, 0x77, 0, 0, 6, 0x89, 0, 1}));
  seed("forged-16383.bmp", vexlo_test::forgedHugeBitmap());
  return failures == 0 ? 0 : 1;
}
