/*
 * Makes the internal per-pixel blend callable through the public drawing header.
 */
#include "raster_internal.h"

namespace raster {

Colour blend(Colour destination, Colour source) { return detail::blendPixel(destination, source); }

}  // namespace raster
