// Writing images as PNG files through libpng, for the replay tool's
// screenshots.
#pragma once

#include <string>

#include "raster/image.h"

namespace vexlo::replay {

// Writes an 8-bit RGB PNG (alpha dropped). The bytes depend only on the
// pixels: no time stamp or text chunks, fixed compression settings. Returns
// false and says why in *why when the file cannot be written.
bool writePng(const raster::Image& image, const std::string& path, std::string* why);

}  // namespace vexlo::replay
