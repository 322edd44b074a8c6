// A BMP decoder in plain C++, for builds without SDL (the browser). It reads
// what SDL 2's SDL_LoadBMP_RW reads and gives the same pixels, so a bitmap
// looks the same on every device; tests compare the two on many files.
// Private to platform/raster.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/image.h"

namespace raster {

// Decodes the BMP file held in bytes[0..size) into image as loadBmpInto
// does: the headers checked by checkBmpHeader first, then at most the
// image's size copied to its top-left corner, opaque pixels for files
// without alpha. Returns kBmpLoaded, kBmpNotReadable or kBmpNoMemory; any
// failure leaves the image untouched. Never throws.
int decodeBmp(Image& image, const uint8_t* bytes, size_t size) noexcept;

}  // namespace raster
