// The colours RENDERPLUMLINES draws with: a small generator that RANDOMIZE
// seeds.
#pragma once

#include "raster/image.h"

namespace kestrum::detail {

// Red, then green, then blue, each from 0 to 255, alpha 0xFF.
raster::Colour randomOpaqueColour();

}  // namespace kestrum::detail
