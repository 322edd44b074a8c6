// Reading the picture `vexlo-shape trace` outlines: a PNG or BMP file (or
// standard input), told apart by its first bytes, into colour words with
// the picture's own alpha kept, so that any alpha threshold can be applied.
#pragma once

#include <string>

#include "raster/image.h"

namespace vexlo_shape {

// Largest side read, the editor's limit for backdrops.
inline constexpr int kMaxSpriteSide = 16384;

struct Sprite {
  raster::Image image;       // 0xAARRGGBB, the file's alpha (opaque where the file has none)
  bool png = false;          // read from a PNG (else a BMP)
};

// The picture in name ("-": standard input). Throws ToolError (exit 1)
// when it cannot be read, is neither PNG nor BMP, is damaged, has a side
// above kMaxSpriteSide or does not fit in memory.
Sprite readSprite(const std::string& name);

// The picture as the editor's backdrop shows it: a PNG pixel with alpha
// below 128 becomes the mask colour (raster::kMaskColour), as the editor's
// PNG loader makes it; BMP pixels stay. The backdrop leaves out the pixels
// of the mask colour, so those are the clear ones.
void applyBackdropTransparency(Sprite& sprite);

}  // namespace vexlo_shape
