// Drawing a shape's plumb lines: its box's left and top sides, each in a
// random colour.
#include "collision/random_colour.h"
#include "kestrum/kestrum.h"
#include "raster/draw.h"

namespace kestrum {

void RENDERPLUMLINES(const RenderTarget& target, const Polygon& shape) {
  const float minX = static_cast<float>(shape.plumbMinX);
  const float maxX = static_cast<float>(shape.plumbMaxX);
  const float minY = static_cast<float>(shape.plumbMinY);
  const float maxY = static_cast<float>(shape.plumbMaxY);
  const raster::Colour vertical = detail::randomOpaqueColour();
  raster::drawLine(target.destination, minX, minY, minX, maxY, vertical);
  const raster::Colour horizontal = detail::randomOpaqueColour();
  raster::drawLine(target.destination, minX, minY, maxX, minY, horizontal);
}

}  // namespace kestrum
