// An image as the bytes of an 8-bit RGB PNG (alpha dropped), made in memory
// so the tool can hand them to its safe file replacement or to standard
// output. Fixed settings (zlib's default level 6, all filters, no time
// stamp or text), so equal pixels give equal bytes. Level 6 rather than the
// replay tool's 9: on a busy picture (a million scattered segments) level 9
// took a third of the whole run for files under 2 % smaller.
#pragma once

#include <string>

#include "raster/image.h"

namespace vexlo_shape {

// False, with the reason in why, when libpng fails or memory runs out.
bool encodePng(const raster::Image& image, std::string& bytes, std::string& why);

}  // namespace vexlo_shape
