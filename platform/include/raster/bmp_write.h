// Writing images as BMP files, in plain C++ (no SDL): the icon sheet
// generator, the tests and the screenshots of the replay tool use it.
#pragma once

#include <string>

#include "raster/image.h"

namespace raster {

// Writes an uncompressed BMP of 24 bits (alpha dropped) or 32 bits (alpha
// kept), bottom-up unless topDown is true. Returns false when the file cannot
// be written completely.
bool writeBmp(const Image& image, const std::string& path, int bitsPerPixel = 24,
              bool topDown = false);

}  // namespace raster
