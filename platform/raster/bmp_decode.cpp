// The plain C++ BMP decoder (bmp_decode.h). It follows SDL 2's reader step by
// step, quirks included: bitmaps of 1, 2 and 4 bits are expanded to one byte
// a pixel; palette entries are opaque; an index beyond the palette's colour
// count fails, except in run-length data, where it reads as black; run-length
// data is written through a buffer with SDL's row pitch, so a run that
// overflows a row spills into the next; bit fields decode only when their
// masks name one of SDL's pixel formats; a 32-bit bitmap without masks has
// alpha only when some pixel's alpha byte is not 0.
#include "bmp_decode.h"

#include <algorithm>
#include <new>
#include <vector>

#include "raster/bmp.h"

namespace raster {
namespace {

constexpr uint32_t kRle8 = 1, kRle4 = 2, kBitFields = 3;  // compression codes; 0 is none

uint32_t le16(const uint8_t* b) { return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8; }
uint32_t le32(const uint8_t* b) { return le16(b) | le16(b + 2) << 16; }

// A reader over the file's bytes that, like a stream, fails past the end.
struct Reader {
  const uint8_t* bytes;
  size_t size;
  size_t at = 0;
  bool byte(uint8_t& out) {
    if (at >= size) return false;
    out = bytes[at++];
    return true;
  }
  bool read(uint8_t* out, size_t n) {
    if (size - std::min(at, size) < n) return false;
    std::copy(bytes + at, bytes + at + n, out);
    at += n;
    return true;
  }
};

struct Masks {
  uint32_t r = 0, g = 0, b = 0, a = 0;
};

// Whether the masks name a pixel format SDL knows at this depth; masks with
// red 0 stand for SDL's default format of the depth.
bool knownFormat(int bits, Masks& m) {
  struct Known {
    int bits;
    Masks masks;
  };
  static constexpr Known kKnown[] = {
      {16, {0x7C00, 0x03E0, 0x001F, 0}},      {16, {0x001F, 0x03E0, 0x7C00, 0}},
      {16, {0x0F00, 0x00F0, 0x000F, 0xF000}}, {16, {0xF000, 0x0F00, 0x00F0, 0x000F}},
      {16, {0x000F, 0x00F0, 0x0F00, 0xF000}}, {16, {0x00F0, 0x0F00, 0xF000, 0x000F}},
      {16, {0x7C00, 0x03E0, 0x001F, 0x8000}}, {16, {0xF800, 0x07C0, 0x003E, 0x0001}},
      {16, {0x001F, 0x03E0, 0x7C00, 0x8000}}, {16, {0x003E, 0x07C0, 0xF800, 0x0001}},
      {16, {0xF800, 0x07E0, 0x001F, 0}},      {16, {0x001F, 0x07E0, 0xF800, 0}},
      {32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}},
      {32, {0xFF000000, 0x00FF0000, 0x0000FF00, 0}},
      {32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0}},
      {32, {0x0000FF00, 0x00FF0000, 0xFF000000, 0}},
      {32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
      {32, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}},
      {32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}},
      {32, {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}},
      {32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
  };
  if (m.r == 0) {
    m = bits == 16 ? Masks{0xF800, 0x07E0, 0x001F, 0} : Masks{0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    return true;
  }
  // SDL reads this one as RGB565 too.
  if (bits == 16 && m.r == 0x003F && m.g == 0x07C0 && m.b == 0xF800 && m.a == 0) {
    m = Masks{0xF800, 0x07E0, 0x001F, 0};
    return true;
  }
  for (const Known& k : kKnown) {
    if (k.bits == bits && k.masks.r == m.r && k.masks.g == m.g && k.masks.b == m.b && k.masks.a == m.a) return true;
  }
  return false;
}

// A channel of a pixel word in 8 bits, as SDL converts it: a narrower one
// scaled by 255 / its largest value, rounded down; a wider one's top 8 bits.
uint32_t channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  int width = 0;
  while (shift + width < 32 && ((mask >> (shift + width)) & 1) != 0) ++width;
  const uint32_t v = (pixel & mask) >> shift;
  if (width >= 8) return v >> (width - 8);
  return v * 255 / ((1u << width) - 1);
}

// SDL converts RGB565 through a table per byte of the pixel, so the green
// channel, split across both bytes, is the sum of two rounded parts.
uint32_t rgb565Green(uint32_t pixel) {
  const uint32_t g = (pixel >> 5) & 0x3F;
  return (g & 7) * 255 / 63 + (g >> 3) * 8 * 255 / 63;
}

struct Decoded {
  int width = 0, height = 0;
  std::vector<Colour> pixels;  // width x height, top row first
};

// Runs of RLE8 or RLE4 data into an 8-bit buffer of rows `pitch` bytes apart,
// bottom row first. False when the data ends before its end-of-bitmap code.
bool readRunLength(Reader& in, std::vector<uint8_t>& indices, int height, size_t pitch, bool rle8) {
  uint8_t* const start = indices.data();
  uint8_t* const end = start + static_cast<size_t>(height) * pitch;
  uint8_t* bits = end - pitch;
  ptrdiff_t ofs = 0;
  auto put = [&](uint8_t value) {
    uint8_t* spot = bits + ofs++;
    if (spot >= start && spot < end) *spot = value;
  };
  for (;;) {
    uint8_t count = 0;
    if (!in.byte(count)) return false;
    if (count != 0) {
      uint8_t pixel = 0;
      if (!in.byte(pixel)) return false;
      if (rle8) {
        do put(pixel); while (--count != 0);
      } else {
        for (;;) {
          put(static_cast<uint8_t>(pixel >> 4));
          if (--count == 0) break;
          put(static_cast<uint8_t>(pixel & 0x0F));
          if (--count == 0) break;
        }
      }
      continue;
    }
    uint8_t code = 0;
    if (!in.byte(code)) return false;
    switch (code) {
      case 0:  // end of line
        ofs = 0;
        bits -= pitch;
        break;
      case 1:  // end of bitmap
        return true;
      case 2: {  // delta
        uint8_t dx = 0, dy = 0;
        if (!in.byte(dx)) return false;
        ofs += dx;
        if (!in.byte(dy)) return false;
        bits -= static_cast<ptrdiff_t>(dy) * static_cast<ptrdiff_t>(pitch);
        break;
      }
      default: {  // absolute run
        bool pad;
        uint8_t n = code;
        if (rle8) {
          pad = (n & 1) != 0;
          do {
            uint8_t pixel = 0;
            if (!in.byte(pixel)) return false;
            put(pixel);
          } while (--n != 0);
        } else {
          pad = (((n + 1) >> 1) & 1) != 0;
          for (;;) {
            uint8_t pixel = 0;
            if (!in.byte(pixel)) return false;
            put(static_cast<uint8_t>(pixel >> 4));
            if (--n == 0) break;
            put(static_cast<uint8_t>(pixel & 0x0F));
            if (--n == 0) break;
          }
        }
        uint8_t skipped = 0;
        if (pad && !in.byte(skipped)) return false;
        break;
      }
    }
  }
}

int decode(const uint8_t* bytes, size_t size, Decoded& out) {
  BmpHeader h;
  if (!checkBmpHeader(bytes, std::min(size, kBmpHeaderBytes), size, &h)) return kBmpNotReadable;
  const uint32_t infoSize = h.infoSize;
  const bool core = infoSize == 12;
  const bool topDown = h.height < 0;
  const int width = h.width;
  const int height = topDown ? -h.height : h.height;
  const int fileBits = h.bitsPerPixel;
  const uint32_t compression = h.compression;

  Masks masks;
  bool haveMasks = false;
  uint32_t coloursUsed = 0;
  if (!core) {
    coloursUsed = le32(bytes + 46);
    // Bit field masks follow the 40-byte header (in it, from version 2 on);
    // an alpha mask comes with version 3 and later.
    if (infoSize != 64 && compression == kBitFields) {
      if (size < 14 + 40 + 12) return kBmpNotReadable;
      masks.r = le32(bytes + 54);
      masks.g = le32(bytes + 58);
      masks.b = le32(bytes + 62);
      if (infoSize >= 56) {
        if (size < 14 + 40 + 16) return kBmpNotReadable;
        masks.a = le32(bytes + 66);
      }
      haveMasks = true;
    }
  }
  const bool runLength = compression == kRle8 || compression == kRle4;
  const int expand = fileBits < 8 ? fileBits : 0;  // 1, 2, 4: one byte a pixel
  const int bits = expand != 0 ? 8 : fileBits;

  bool correctAlpha = false;
  if (!haveMasks) {
    if (bits == 16) masks = Masks{0x7C00, 0x03E0, 0x001F, 0};
    if (bits == 24) masks = Masks{0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    if (bits == 32) {
      masks = Masks{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
      correctAlpha = true;
    }
  }
  if ((bits == 16 || bits == 32) && !knownFormat(bits, masks)) return kBmpNotReadable;

  // Surface rows as SDL lays them out: 4-byte aligned.
  const size_t bytesPerPixel = static_cast<size_t>(bits) / 8;
  const size_t pitch = (static_cast<size_t>(width) * bytesPerPixel + 3) / 4 * 4;
  std::vector<uint8_t> surface(pitch * static_cast<size_t>(height), 0);

  // The palette: 256 entries, white until read; the colour count read is
  // 256 for the expanded depths unless the header names fewer.
  std::vector<Colour> palette;
  uint32_t paletteColours = 0;
  Reader in{bytes, size};
  if (bits == 8) {
    palette.assign(256, 0xFFFFFFFFu);
    paletteColours = coloursUsed == 0 ? 256u : coloursUsed;
    if (paletteColours > 256) paletteColours = 256;
    in.at = 14 + infoSize;
    const size_t entryBytes = core ? 3 : 4;
    for (uint32_t i = 0; i < paletteColours; ++i) {
      uint8_t bgr[4] = {0xFF, 0xFF, 0xFF, 0xFF};
      const Colour old = palette[i];
      bgr[0] = static_cast<uint8_t>(old);
      bgr[1] = static_cast<uint8_t>(old >> 8);
      bgr[2] = static_cast<uint8_t>(old >> 16);
      for (size_t k = 0; k < entryBytes; ++k) in.byte(bgr[k]);  // past the end, the entry keeps its value
      palette[i] = 0xFF000000u | static_cast<Colour>(bgr[2]) << 16 | static_cast<Colour>(bgr[1]) << 8 | bgr[0];
    }
  }

  in.at = h.dataOffset;
  if (runLength) {
    if (!readRunLength(in, surface, height, pitch, compression == kRle8)) return kBmpNotReadable;
  } else {
    size_t filePitch = pitch;
    if (expand != 0) filePitch = (static_cast<size_t>(width) * static_cast<size_t>(expand) + 7) / 8;
    const size_t pad = filePitch % 4 != 0 ? 4 - filePitch % 4 : 0;
    for (int row = 0; row < height; ++row) {
      uint8_t* line = surface.data() + pitch * static_cast<size_t>(topDown ? row : height - 1 - row);
      if (expand != 0) {
        uint8_t pixel = 0;
        const int shift = 8 - expand;
        const int perByte = 8 / expand;
        for (int i = 0; i < width; ++i) {
          if (i % perByte == 0 && !in.byte(pixel)) return kBmpNotReadable;
          line[i] = static_cast<uint8_t>(pixel >> shift);
          if (line[i] >= paletteColours) return kBmpNotReadable;
          pixel = static_cast<uint8_t>(pixel << expand);
        }
      } else {
        if (!in.read(line, pitch)) return kBmpNotReadable;
        if (bits == 8 && paletteColours < 256) {
          for (int i = 0; i < width; ++i) {
            if (line[i] >= paletteColours) return kBmpNotReadable;
          }
        }
      }
      for (size_t i = 0; i < pad; ++i) {
        uint8_t skipped = 0;
        in.byte(skipped);
      }
    }
  }

  if (correctAlpha) {
    bool anyAlpha = false;
    for (size_t i = 3; i < surface.size() && !anyAlpha; i += 4) anyAlpha = surface[i] != 0;
    if (!anyAlpha) {
      for (size_t i = 3; i < surface.size(); i += 4) surface[i] = 0xFF;
    }
  }

  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  const bool hasAlpha = bits >= 16 && masks.a != 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* line = surface.data() + pitch * static_cast<size_t>(y);
    Colour* to = out.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
      Colour c;
      if (bits == 8) {
        // Indices past the colours read map to nothing: black.
        c = line[x] < paletteColours ? palette[line[x]] : 0u;
      } else {
        const uint8_t* p = line + static_cast<size_t>(x) * bytesPerPixel;
        uint32_t word = 0;
        for (size_t k = 0; k < bytesPerPixel; ++k) word |= static_cast<uint32_t>(p[k]) << (8 * k);
        if (bits == 24) {
          c = word;
        } else {
          const bool rgb565 = bits == 16 && masks.r == 0xF800 && masks.g == 0x07E0 && masks.b == 0x001F;
          const uint32_t green = rgb565 ? rgb565Green(word) : channel(word, masks.g);
          c = channel(word, masks.r) << 16 | green << 8 | channel(word, masks.b);
          if (masks.a != 0) c |= channel(word, masks.a) << 24;
        }
      }
      to[x] = hasAlpha ? c : (c | 0xFF000000u);
    }
  }
  return kBmpLoaded;
}

}  // namespace

int decodeBmp(Image& image, const uint8_t* bytes, size_t size) noexcept {
  if (bytes == nullptr || size == 0) return kBmpNotReadable;
  try {
    Decoded decoded;
    const int result = decode(bytes, size, decoded);
    if (result != kBmpLoaded) return result;
    const int w = std::min(image.width, decoded.width);
    const int h = std::min(image.height, decoded.height);
    for (int y = 0; y < h; ++y) {
      std::copy_n(decoded.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(decoded.width), w,
                  image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width));
    }
    return kBmpLoaded;
  } catch (const std::bad_alloc&) {
    return kBmpNoMemory;
  }
}

}  // namespace raster
