// Writing a picture as a PNG file (8-bit RGB) through libpng.
#pragma once

#include <string>

#include "raster/image.h"

namespace drift {

// False, with libpng's message in error, when the file cannot be written.
bool writePng(const raster::Image& picture, const std::string& fileName, std::string& error);

}  // namespace drift
