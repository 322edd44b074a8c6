// Test-side BMP files: the palette depths our writer does not produce, and
// files put together field by field, forged ones included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/image.h"

namespace vexlo_test {

inline void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
inline void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A BITMAPINFOHEADER file of a palette depth (1, 4, 8) or 16 bits (X1R5G5B5).
// values[y][x] is a palette index, or the 16-bit word; rows top first.
inline std::vector<uint8_t> paletteBmp(int bits, const std::vector<raster::Colour>& palette,
                                const std::vector<std::vector<uint32_t>>& values, bool topDown = false) {
  const int h = static_cast<int>(values.size());
  const int w = static_cast<int>(values[0].size());
  const int rowBytes = ((w * bits + 31) / 32) * 4;
  const uint32_t paletteBytes = static_cast<uint32_t>(palette.size()) * 4;
  std::vector<uint8_t> b{'B', 'M'};
  put32(b, 54 + paletteBytes + rowBytes * h);
  put32(b, 0);
  put32(b, 54 + paletteBytes);
  put32(b, 40);
  put32(b, static_cast<uint32_t>(w));
  put32(b, static_cast<uint32_t>(topDown ? -h : h));
  put16(b, 1);
  put16(b, static_cast<uint32_t>(bits));
  put32(b, 0);
  put32(b, rowBytes * h);
  put32(b, 2835);
  put32(b, 2835);
  put32(b, static_cast<uint32_t>(palette.size()));
  put32(b, 0);
  for (raster::Colour c : palette) put32(b, c & 0x00FFFFFF);  // B, G, R, reserved
  for (int r = 0; r < h; ++r) {
    const auto& row = values[topDown ? r : h - 1 - r];
    std::vector<uint8_t> bytes(rowBytes, 0);
    for (int x = 0; x < w; ++x) {
      if (bits == 16) {
        bytes[2 * x] = row[x] & 0xFF;
        bytes[2 * x + 1] = (row[x] >> 8) & 0xFF;
      } else {
        const int bit = x * bits;
        bytes[bit / 8] |= static_cast<uint8_t>(row[x] << (8 - bits - bit % 8));
      }
    }
    b.insert(b.end(), bytes.begin(), bytes.end());
  }
  return b;
}

// A copy of a BMP file whose header claims another width and height (the
// signed 32-bit fields at byte offsets 18 and 22).
inline std::vector<uint8_t> withHeaderSize(std::vector<uint8_t> bytes, int32_t width, int32_t height) {
  for (int k = 0; k < 4; ++k) {
    bytes[18 + k] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (8 * k));
    bytes[22 + k] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (8 * k));
  }
  return bytes;
}

// Overwrites four bytes at `at` with v, little-endian.
inline void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// A BMP file from its fields: the 14-byte file header, an info header of
// infoSize bytes (12: the OS/2 core header with 16-bit sides and no
// compression; otherwise a BITMAPINFOHEADER, zero beyond its 40 bytes), then
// `table` (a palette or bit masks) and `data`, the pixel data offset pointing
// right after the table.
inline std::vector<uint8_t> assembleBmp(uint32_t infoSize, int32_t width, int32_t height, int bits,
                                        uint32_t compression, const std::vector<uint8_t>& table,
                                        const std::vector<uint8_t>& data) {
  const uint32_t offset = 14 + infoSize + static_cast<uint32_t>(table.size());
  std::vector<uint8_t> b{'B', 'M'};
  put32(b, offset + static_cast<uint32_t>(data.size()));
  put32(b, 0);
  put32(b, offset);
  put32(b, infoSize);
  if (infoSize == 12) {
    put16(b, static_cast<uint32_t>(width));
    put16(b, static_cast<uint32_t>(height));
    put16(b, 1);
    put16(b, static_cast<uint32_t>(bits));
  } else {
    put32(b, static_cast<uint32_t>(width));
    put32(b, static_cast<uint32_t>(height));
    put16(b, 1);
    put16(b, static_cast<uint32_t>(bits));
    put32(b, compression);
    put32(b, static_cast<uint32_t>(data.size()));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    b.resize(14 + infoSize, 0);
  }
  b.insert(b.end(), table.begin(), table.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The file that once made the backdrop take 1.8 GB: 354 bytes, a 24-bit
// 100 x 1 bitmap whose header claims 16,383 x 16,383 pixels.
inline std::vector<uint8_t> forgedHugeBitmap() {
  return withHeaderSize(assembleBmp(40, 100, 1, 24, 0, {}, std::vector<uint8_t>(300, 0x80)), 16383, 16383);
}

}  // namespace vexlo_test
