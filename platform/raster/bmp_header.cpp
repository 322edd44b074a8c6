// The check of a BMP file's headers against its size, before any decoder
// sees the file (see checkBmpHeader in <raster/bmp.h>).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "raster/bmp.h"

namespace raster {
namespace {

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitFields = 3;

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;  // OS/2 1.x: 16-bit sides, no compression field

uint32_t le16(const uint8_t* b) { return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8; }
uint32_t le32(const uint8_t* b) { return le16(b) | le16(b + 2) << 16; }

// The header versions writers use: core (OS/2 1.x), BITMAPINFOHEADER, its
// V2 and V3 extensions (masks), OS/2 2.x, V4 and V5.
bool knownInfoSize(uint32_t size) {
  for (uint32_t known : {12u, 40u, 52u, 56u, 64u, 108u, 124u}) {
    if (size == known) return true;
  }
  return false;
}

bool knownDepth(int bits) {
  for (int known : {1, 2, 4, 8, 16, 24, 32}) {
    if (bits == known) return true;
  }
  return false;
}

// Whether SDL decodes this compression for this depth as the file means it.
// OS/2 2.x headers give codes 3 and 4 other meanings (Huffman, RLE24).
bool decodableCompression(uint32_t compression, int bits, uint32_t infoSize) {
  switch (compression) {
    case kCompressionNone: return true;
    case kCompressionRle8: return bits == 8;
    case kCompressionRle4: return bits == 4;
    case kCompressionBitFields: return infoSize != 64 && (bits == 16 || bits == 32);
    default: return false;  // JPEG, PNG and the rest would be read as raw pixels
  }
}

// checkBmpHeader, filling h as far as the headers were read.
bool readAndCheckHeader(const uint8_t* start, size_t available, uint64_t fileSize, BmpHeader& h) {
  if (available < kFileHeaderSize + 4 || fileSize < available) return false;
  if (start[0] != 'B' || start[1] != 'M') return false;
  h.dataOffset = le32(start + 10);
  h.infoSize = le32(start + 14);
  if (!knownInfoSize(h.infoSize)) return false;
  // The fields read here lie in the core header or in the first 40 bytes of
  // the others; a file too short to hold them holds no bitmap either.
  if (available < kFileHeaderSize + std::min<uint32_t>(h.infoSize, 40)) return false;
  if (h.infoSize == kCoreHeaderSize) {
    h.width = static_cast<int32_t>(le16(start + 18));
    h.height = static_cast<int32_t>(le16(start + 20));
    h.bitsPerPixel = static_cast<int>(le16(start + 24));
    h.compression = kCompressionNone;
  } else {
    h.width = static_cast<int32_t>(le32(start + 18));
    h.height = static_cast<int32_t>(le32(start + 22));
    h.bitsPerPixel = static_cast<int>(le16(start + 28));
    h.compression = le32(start + 30);
  }
  // A top-down bitmap gives a negative height; -2^31 has no int32_t opposite.
  const int64_t height = h.height < 0 ? -static_cast<int64_t>(h.height) : h.height;
  if (h.width < 1 || h.width > kMaxBitmapSide || height < 1 || height > kMaxBitmapSide) return false;
  if (!knownDepth(h.bitsPerPixel) || !decodableCompression(h.compression, h.bitsPerPixel, h.infoSize)) return false;
  const bool runLength = h.compression == kCompressionRle8 || h.compression == kCompressionRle4;
  if (runLength && h.height < 0) return false;  // run-length bitmaps are bottom-up by definition

  // The pixel data lies after the headers and inside the file.
  if (h.dataOffset < kFileHeaderSize + h.infoSize || h.dataOffset > fileSize) return false;
  const uint64_t dataBytes = fileSize - h.dataOffset;
  const uint64_t pixels = static_cast<uint64_t>(h.width) * static_cast<uint64_t>(height);
  if (runLength) return pixels <= kRlePixelsPerByte * dataBytes;
  // Every row, the last one too, is padded to whole 32-bit words.
  const uint64_t rowBytes = (static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.bitsPerPixel) + 31) / 32 * 4;
  return rowBytes * static_cast<uint64_t>(height) <= dataBytes;
}

}  // namespace

bool checkBmpHeader(const uint8_t* start, size_t available, uint64_t fileSize, BmpHeader* header) {
  BmpHeader h;
  const bool ok = readAndCheckHeader(start, available, fileSize, h);
  if (header != nullptr) *header = h;
  return ok;
}

bool checkBmpFile(const std::string& path, BmpHeader* header) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  struct stat info;
  if (::fstat(::fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  uint8_t start[kBmpHeaderBytes];
  const size_t got = std::fread(start, 1, sizeof start, file.get());
  return checkBmpHeader(start, got, static_cast<uint64_t>(info.st_size), header);
}

}  // namespace raster
