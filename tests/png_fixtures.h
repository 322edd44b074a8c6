// PNG files for the tests, written by libpng from plain sample values, and
// the pixels the loader must make of them, worked out from the same samples
// without libpng.
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vexlo_test {

struct PngPicture {
  int width = 1;
  int height = 1;
  int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  int bitDepth = 8;
  bool interlaced = false;
  // Channel values of each pixel, row by row: 1 (gray, palette index),
  // 2 (gray, alpha), 3 (RGB) or 4 (RGBA) a pixel, each below 2^bitDepth.
  std::vector<uint16_t> samples;
  std::vector<std::array<uint8_t, 3>> palette;
  // tRNS: alpha of the first palette entries, or the one transparent gray
  // value or RGB colour (raw samples, as many as the colour has channels).
  std::vector<uint8_t> paletteAlpha;
  std::vector<uint16_t> transparent;
  double gamma = 0;           // a gAMA chunk when not 0
  bool colourProfile = false;  // an sRGB chunk and a text chunk
  int compressionLevel = 6;
};

inline int pngChannels(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// The file's bytes; empty if libpng refused to write it.
inline std::vector<uint8_t> writePng(const PngPicture& p) {
  struct Sink {
    static void write(png_structp png, png_bytep data, size_t n) {
      auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
      out->insert(out->end(), data, data + n);
    }
    static void flush(png_structp) {}
  };
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Rows packed as the file holds them: samples of less than 8 bits from the
  // high bits of each byte, 16-bit ones high byte first.
  const int channels = pngChannels(p.colourType);
  const size_t rowBytes = (static_cast<size_t>(p.width) * channels * p.bitDepth + 7) / 8;
  std::vector<std::vector<uint8_t>> rows(p.height, std::vector<uint8_t>(rowBytes, 0));
  for (int y = 0; y < p.height; ++y) {
    for (int i = 0; i < p.width * channels; ++i) {
      const uint16_t v = p.samples[static_cast<size_t>(y) * p.width * channels + i];
      uint8_t* row = rows[y].data();
      if (p.bitDepth == 16) {
        row[2 * i] = static_cast<uint8_t>(v >> 8);
        row[2 * i + 1] = static_cast<uint8_t>(v);
      } else if (p.bitDepth == 8) {
        row[i] = static_cast<uint8_t>(v);
      } else {
        const int bit = i * p.bitDepth;
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - p.bitDepth - bit % 8));
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, Sink::write, Sink::flush);
  png_set_compression_level(png, p.compressionLevel);
  png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colourType,
               p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (const auto& c : p.palette) palette.push_back(png_color{c[0], c[1], c[2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!p.paletteAlpha.empty()) {
    png_set_tRNS(png, info, p.paletteAlpha.data(), static_cast<int>(p.paletteAlpha.size()), nullptr);
  } else if (!p.transparent.empty()) {
    png_color_16 colour{};
    if (p.transparent.size() == 1) {
      colour.gray = p.transparent[0];
    } else {
      colour.red = p.transparent[0];
      colour.green = p.transparent[1];
      colour.blue = p.transparent[2];
    }
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  if (p.gamma != 0) png_set_gAMA(png, info, p.gamma);
  if (p.colourProfile) {
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_zTXt;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>("a sprite");
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  if (p.interlaced) png_set_interlace_handling(png);
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The colour word the loader must give each pixel: samples cut to 8 bits
// (low depths scaled to 0..255, 16 bits their high byte), alpha from the
// alpha channel or tRNS, and below 128 the mask colour 0xFFFF00FF.
inline std::vector<uint32_t> expectedPngPixels(const PngPicture& p) {
  const int channels = pngChannels(p.colourType);
  auto eight = [&](uint32_t v) -> uint32_t {
    if (p.bitDepth == 16) return v >> 8;
    return v * 255 / ((1u << p.bitDepth) - 1);
  };
  std::vector<uint32_t> out;
  for (int i = 0; i < p.width * p.height; ++i) {
    const uint16_t* s = p.samples.data() + static_cast<size_t>(i) * channels;
    uint32_t r = 0, g = 0, b = 0, a = 255;
    switch (p.colourType) {
      case PNG_COLOR_TYPE_PALETTE:
        r = s[0] < p.palette.size() ? p.palette[s[0]][0] : 0;
        g = s[0] < p.palette.size() ? p.palette[s[0]][1] : 0;
        b = s[0] < p.palette.size() ? p.palette[s[0]][2] : 0;
        if (s[0] < p.paletteAlpha.size()) a = p.paletteAlpha[s[0]];
        break;
      case PNG_COLOR_TYPE_GRAY:
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        r = g = b = eight(s[0]);
        if (channels == 2) a = eight(s[1]);
        if (p.transparent.size() == 1 && s[0] == p.transparent[0]) a = 0;
        break;
      default:
        r = eight(s[0]);
        g = eight(s[1]);
        b = eight(s[2]);
        if (channels == 4) a = eight(s[3]);
        if (p.transparent.size() == 3 && s[0] == p.transparent[0] && s[1] == p.transparent[1] &&
            s[2] == p.transparent[2])
          a = 0;
        break;
    }
    out.push_back(a < 128 ? 0xFFFF00FFu : 0xFF000000u | r << 16 | g << 8 | b);
  }
  return out;
}

// A picture of w x h pixels whose samples run through every value of the
// depth in a scrambled order, seeded so that pictures differ.
inline PngPicture scrambledPng(int colourType, int bitDepth, bool interlaced, int w, int h, uint32_t seed) {
  PngPicture p;
  p.width = w;
  p.height = h;
  p.colourType = colourType;
  p.bitDepth = bitDepth;
  p.interlaced = interlaced;
  const uint32_t top = (1u << bitDepth) - 1;
  uint32_t state = seed * 2654435761u + 12345u;
  const size_t count = static_cast<size_t>(w) * h * pngChannels(colourType);
  for (size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    p.samples.push_back(static_cast<uint16_t>((state >> 8) & top));
  }
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    // Every index the depth allows has an entry.
    for (uint32_t i = 0; i <= top; ++i)
      p.palette.push_back({static_cast<uint8_t>(i * 37 + seed), static_cast<uint8_t>(i * 91), static_cast<uint8_t>(255 - i)});
  }
  return p;
}

// A 4-byte big-endian number, as PNG writes lengths and sizes.
inline void putBe32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A chunk with its length and CRC, to build damaged files by hand.
inline std::vector<uint8_t> pngChunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(8);
  putBe32(out, 0, static_cast<uint32_t>(data.size()));
  std::memcpy(out.data() + 4, type, 4);
  out.insert(out.end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 4; i < out.size(); ++i) {
    crc ^= out[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  out.resize(out.size() + 4);
  putBe32(out, out.size() - 4, crc ^ 0xFFFFFFFFu);
  return out;
}

// Signature, IHDR of the given size and kind, then the chunks given.
inline std::vector<uint8_t> handMadePng(uint32_t w, uint32_t h, int depth, int colourType,
                                        const std::vector<std::vector<uint8_t>>& chunks, int interlace = 0) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr(13, 0);
  putBe32(ihdr, 0, w);
  putBe32(ihdr, 4, h);
  ihdr[8] = static_cast<uint8_t>(depth);
  ihdr[9] = static_cast<uint8_t>(colourType);
  ihdr[12] = static_cast<uint8_t>(interlace);
  const auto head = pngChunk("IHDR", ihdr);
  out.insert(out.end(), head.begin(), head.end());
  for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
  const auto end = pngChunk("IEND", {});
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

}  // namespace vexlo_test
