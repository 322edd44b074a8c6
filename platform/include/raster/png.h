// Reading PNG files into images, decoded by libpng (the same library, built
// from the same sources, on the desktop and in the browser), behind a check
// of the header and the compressed data against what the image needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "raster/bmp.h"
#include "raster/image.h"

namespace raster {

// The same numbers as the BMP loader's results, so callers treat both alike.
enum PngLoadResult : int {
  kPngLoaded = kBmpLoaded,
  kPngCannotOpen = kBmpCannotOpen,    // the file cannot be opened
  kPngNotReadable = kBmpNotReadable,  // the file is no readable PNG picture
  kPngNoMemory = kBmpNoMemory,        // the memory the picture needs could not be had
};

// Every PNG file starts with these 8 bytes.
inline constexpr size_t kPngSignatureBytes = 8;
bool hasPngSignature(const uint8_t* start, size_t available);

// Most bytes one byte of zlib data inflates to: deflate's longest match (258
// bytes) coded in as little as 2 bits. A file whose image data could not
// fill the picture even at that rate is damaged or lies about its size, and
// is refused before anything is allocated for it.
inline constexpr uint64_t kInflateBytesPerByte = 1032;

// What the IHDR chunk declares, and how many bytes of IDAT data the file
// holds (counted up to IEND or the end of the file).
struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  int bitDepth = 0;
  int colourType = 0;  // 0 gray, 2 RGB, 3 palette, 4 gray and alpha, 6 RGBA
  int interlace = 0;   // 0 none, 1 Adam7
  uint64_t imageDataBytes = 0;
};

// Bytes the image data must inflate to: a filter byte and the packed samples
// of each row, over the seven passes of an interlaced picture.
uint64_t pngFilteredBytes(const PngHeader& header);

// Whether a PNG file of fileSize bytes, held in bytes (the whole file, or at
// least its chunks' headers), describes a picture the loader reads and can
// hold its data: the signature, an IHDR chunk first with sides of 1 to
// kMaxBitmapSide, a bit depth that suits the colour type, compression and
// filter method 0, no interlacing or Adam7, and IDAT data of at least
// pngFilteredBytes / kInflateBytesPerByte bytes. header, when given,
// receives what was read, also when the check fails.
bool checkPngBytes(const uint8_t* bytes, size_t size, PngHeader* header = nullptr);

// The same check on a file, reading only its chunks' headers; false also
// when it cannot be opened or read.
bool checkPngFile(const std::string& path, PngHeader* header = nullptr);

// Loads a PNG file into an existing image as loadBmpInto loads a BMP file:
// the picture's top-left corner on the image's, at most the image's size
// copied, other pixels kept, and any failure leaves the image untouched.
// Every colour type and bit depth is read, with palette and single-colour
// transparency (tRNS) and interlacing; 16-bit samples keep their high byte.
// A pixel whose alpha is below 128 becomes the mask colour (kMaskColour),
// any other is opaque with its colour kept; a palette index beyond the
// palette reads as opaque black. Gamma, colour profiles and every
// other ancillary chunk are ignored: the raw samples give the same pixels on
// every device. Returns a PngLoadResult. Never throws.
int loadPngInto(Image& image, const std::string& path) noexcept;

// The same for a file held in memory; never gives kPngCannotOpen.
int loadPngBytesInto(Image& image, const uint8_t* bytes, size_t size) noexcept;

}  // namespace raster
