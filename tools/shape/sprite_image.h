// Reading the picture `vexlo-shape trace` outlines: a PNG or BMP file (or
// standard input), told apart by its first bytes, into colour words, either
// as the editor shows it as a backdrop or with its alpha kept for any
// threshold.
#pragma once

#include <string>

#include "raster/image.h"

namespace vexlo_shape {

// Largest side read, the editor's limit for backdrops.
inline constexpr int kMaxSpriteSide = 16384;

// The picture in name ("-": standard input). As the editor's backdrop
// shows it (backdropView): a PNG through the editor's own loader, which
// makes pixels with alpha below 128 the mask colour. Otherwise with the
// PNG's alpha as it is. A BMP is read by the editor's loader either way (it
// has no alpha: opaque). Throws ToolError (exit 1) when the picture cannot
// be read, is neither PNG nor BMP, is damaged, has a side above
// kMaxSpriteSide or does not fit in memory.
raster::Image readSprite(const std::string& name, bool backdropView);

}  // namespace vexlo_shape
