// An image as the bytes of an 8-bit RGB PNG (alpha dropped), made in memory
// so that a tool can hand them to a file, its safe file replacement or
// standard output. Fixed settings (all filters, no time stamp or text), so
// equal pixels and level give equal bytes.
#pragma once

#include <string>

#include "raster/image.h"

namespace vexlo_png {

// zlib compression levels: the replay tool's screenshots take the smallest
// files; the shape tool takes zlib's default, since on a busy picture (a
// million scattered segments) the best level took a third of a whole render
// for files under 2 % smaller.
inline constexpr int kSmallestFile = 9;
inline constexpr int kDefaultLevel = 6;

// Appends the PNG to bytes. False, with the reason in why, when libpng fails
// or memory runs out.
bool encodePng(const raster::Image& image, int compressionLevel, std::string& bytes, std::string& why);

}  // namespace vexlo_png
