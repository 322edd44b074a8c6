// Reading BMP files into images, decoded by SDL2, behind a check of the
// headers against the file's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "raster/image.h"

namespace raster {

enum BmpLoadResult : int {
  kBmpLoaded = 0,
  kBmpCannotOpen = 2,   // the file cannot be opened
  kBmpNotReadable = 3,  // the file is no readable bitmap
  kBmpNoMemory = 4,     // the decoder could not get the memory the bitmap needs
};

// Largest width and height of a bitmap the loader reads. An image made for
// such a bitmap may be one pixel larger on each side (kMaxImageSide).
inline constexpr int kMaxBitmapSide = 16384;
static_assert(kMaxImageSide == kMaxBitmapSide + 1, "the backdrop needs one column and one row beyond the bitmap");

// What the headers of a BMP file declare.
struct BmpHeader {
  int32_t width = 0;
  int32_t height = 0;         // negative for a top-down bitmap
  uint32_t infoSize = 0;      // 12 for the OS/2 core header, 40 or more otherwise
  int bitsPerPixel = 0;
  uint32_t compression = 0;   // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
  uint32_t dataOffset = 0;    // where the pixel data starts, from the file's start
};

// The bytes checkBmpHeader reads: the file header and a BITMAPINFOHEADER.
inline constexpr size_t kBmpHeaderBytes = 54;

// Most pixels a byte of run-length data (RLE8, RLE4) may stand for. A run
// takes 2 bytes for at most 255 pixels, and encoders end every row with a
// 2-byte escape, so real files stay under 127.5 pixels a byte. Only the
// escapes that skip pixels (end of line, end of bitmap, delta) can claim
// more, a few bytes for a whole picture: that is how a tiny file asks for
// gigabytes, and such files are refused.
inline constexpr uint64_t kRlePixelsPerByte = 128;

// Whether the headers at the start of a file of fileSize bytes describe a
// bitmap the decoder reads and the file can hold: "BM", a known info header
// size (12, 40, 52, 56, 64, 108, 124), sides of 1 to kMaxBitmapSide, a depth
// of 1, 2, 4, 8, 16, 24 or 32 bits, a compression that suits the depth (RLE8
// with 8 bits, RLE4 with 4 bits, bit fields with 16 or 32 bits; compressed
// bitmaps bottom-up only) and pixel data that starts after the headers and
// fits in the file: whole padded rows for an uncompressed bitmap, at most
// kRlePixelsPerByte pixels per byte of run-length data. So a file can never
// make a loader allocate more than a small multiple of what its size can
// describe. `start` holds the first `available` bytes of the file: at most
// kBmpHeaderBytes are read, and fewer than the file header and the info
// header (its first 40 bytes) take fail. header, when given, receives what
// was read, also when the check fails.
bool checkBmpHeader(const uint8_t* start, size_t available, uint64_t fileSize, BmpHeader* header = nullptr);

// The same check on a file; false also when it cannot be opened or read.
bool checkBmpFile(const std::string& path, BmpHeader* header = nullptr);

// Loads a BMP file into an existing image: the bitmap's top-left corner lands
// on the image's top-left pixel, and at most the image's size is copied; the
// image keeps its size and the pixels the bitmap does not reach. Files without
// alpha give opaque pixels. The headers are checked (checkBmpHeader) before
// the decoder sees the file. Any failure leaves the image untouched.
// Returns kBmpLoaded, kBmpCannotOpen, kBmpNotReadable or kBmpNoMemory.
// Never throws.
int loadBmpInto(Image& image, const std::string& path) noexcept;

// The same for a file held in memory (size bytes at bytes); never gives
// kBmpCannotOpen.
int loadBmpBytesInto(Image& image, const uint8_t* bytes, size_t size) noexcept;

}  // namespace raster
