// The check of a PNG file's header and data size, in plain C++: it walks the
// chunks' headers only, so a file can be refused before libpng or any large
// allocation sees it.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "raster/png.h"

namespace raster {
namespace {

// Judges from a PNG's signature, IHDR and chunk lengths whether it is worth decoding. The bytes
// come from memory or from an open file through one small reading interface. check takes the
// picture's size and format, adds up the IDAT bytes present, and compares them with the unpacked
// size that pngFilteredBytes works out. CRCs are skipped over, not verified, so a file accepted
// here can still fail in the decoder.
constexpr uint8_t kSignature[kPngSignatureBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t be32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
         static_cast<uint32_t>(b[3]);
}

// Reads n bytes at an offset of the file; false past its end.
struct Source {
  virtual bool read(uint64_t at, uint8_t* out, size_t n) = 0;
  virtual ~Source() = default;
};

struct MemorySource final : Source {
  const uint8_t* bytes;
  size_t size;
  MemorySource(const uint8_t* b, size_t s) : bytes(b), size(s) {}
  bool read(uint64_t at, uint8_t* out, size_t n) override {
    // Testing at first keeps size - at from wrapping; a test of at + n could overflow instead.
    if (at > size || size - at < n) return false;
    std::memcpy(out, bytes + at, n);
    return true;
  }
};

struct FileSource final : Source {
  FILE* file;
  explicit FileSource(FILE* f) : file(f) {}
  bool read(uint64_t at, uint8_t* out, size_t n) override {
    // fseek takes a long, so an offset it cannot express is refused before the cast.
    return at <= static_cast<uint64_t>(LONG_MAX) && std::fseek(file, static_cast<long>(at), SEEK_SET) == 0 &&
           std::fread(out, 1, n, file) == n;
  }
};

// The bit depths that PNG allows for gray (0), RGB (2), palette (3), gray with alpha (4) and RGBA
// (6).
bool depthSuitsColourType(int depth, int colourType) {
  switch (colourType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

int channels(int colourType) {
  switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

bool check(Source& in, uint64_t fileSize, PngHeader* out) {
  PngHeader h;
  // Signature, then IHDR's length and type (8 bytes), then its 13 data bytes: the width starts at
  // 16 and the bit depth is at 24.
  uint8_t head[kPngSignatureBytes + 8 + 13];
  const bool haveHead = in.read(0, head, sizeof head);
  if (haveHead && std::memcmp(head, kSignature, sizeof kSignature) == 0 && be32(head + 8) == 13 &&
      std::memcmp(head + 12, "IHDR", 4) == 0) {
    h.width = be32(head + 16);
    h.height = be32(head + 20);
    h.bitDepth = head[24];
    h.colourType = head[25];
    h.interlace = head[28];
  } else {
    // Hands back a default header, so the caller is not left with values from an earlier file.
    if (out != nullptr) *out = h;
    return false;
  }
  // Bytes 26 and 27 are the compression and filter methods, for which PNG defines only 0.
  const bool headerFine = h.width >= 1 && h.width <= static_cast<uint32_t>(kMaxBitmapSide) && h.height >= 1 &&
                          h.height <= static_cast<uint32_t>(kMaxBitmapSide) &&
                          depthSuitsColourType(h.bitDepth, h.colourType) && head[26] == 0 && head[27] == 0 &&
                          (h.interlace == 0 || h.interlace == 1);
  // The IDAT bytes present, chunk by chunk after IHDR (and its CRC), up to
  // IEND; a chunk cut short by the end of the file counts what is there.
  uint64_t at = kPngSignatureBytes + 8 + 13 + 4;
  uint8_t chunk[8];
  while (headerFine && at < fileSize && in.read(at, chunk, sizeof chunk)) {
    const uint64_t length = be32(chunk);
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) break;
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0) h.imageDataBytes += std::min(length, fileSize - (at + 8));
    // Length, type and CRC take 12 bytes besides the data, so even an empty chunk moves the walk
    // forward and the loop ends.
    at += 8 + length + 4;
  }
  if (out != nullptr) *out = h;
  // Inflating can enlarge data only by a bounded factor, so too few IDAT bytes cannot fill the
  // picture. With no IDAT the right side is 0 and the file is refused.
  return headerFine && pngFilteredBytes(h) <= kInflateBytesPerByte * h.imageDataBytes;
}

}  // namespace

bool hasPngSignature(const uint8_t* start, size_t available) {
  return start != nullptr && available >= kPngSignatureBytes && std::memcmp(start, kSignature, sizeof kSignature) == 0;
}

uint64_t pngFilteredBytes(const PngHeader& h) {
  const uint64_t bitsPerPixel = static_cast<uint64_t>(channels(h.colourType)) * static_cast<uint64_t>(h.bitDepth);
  auto rowsOf = [&](uint64_t columns, uint64_t rows) {
    if (columns == 0 || rows == 0) return uint64_t{0};
    // One filter byte per row, then the pixels packed and rounded up to whole bytes: 3 columns of
    // 1 bit take 1 + (3 + 7) / 8 = 2 bytes.
    return rows * (1 + (columns * bitsPerPixel + 7) / 8);
  };
  if (h.interlace != 1) return rowsOf(h.width, h.height);
  // Adam7: each pass's first column and row, and its steps.
  static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  uint64_t total = 0;
  for (const auto& p : kPasses) {
    // For first column 4 and step 8, a width of 5 gives (5 - 4 + 7) / 8 = 1 column and a width of
    // 4 gives none. The comparison keeps the unsigned subtraction from wrapping.
    const uint64_t columns = h.width > static_cast<uint32_t>(p[0]) ? (h.width - p[0] + p[2] - 1) / p[2] : 0;
    const uint64_t rows = h.height > static_cast<uint32_t>(p[1]) ? (h.height - p[1] + p[3] - 1) / p[3] : 0;
    total += rowsOf(columns, rows);
  }
  return total;
}

bool checkPngBytes(const uint8_t* bytes, size_t size, PngHeader* header) {
  MemorySource in(bytes, bytes == nullptr ? 0 : size);
  return check(in, bytes == nullptr ? 0 : size, header);
}

bool checkPngFile(const std::string& path, PngHeader* header) {
  // Cleared first because the returns for a missing or unopenable file come before check can fill
  // it.
  if (header != nullptr) *header = PngHeader{};
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  FileSource in(file.get());
  return check(in, static_cast<uint64_t>(info.st_size), header);
}

}  // namespace raster
