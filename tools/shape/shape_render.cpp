/*
 * Places a polygon in a view and draws it into a freshly made image. The placement is written into
 * the polygon itself, so a caller finds its angle, scale and origin changed after rendering.
 * Drawing goes in layers: background, then the shape, then the optional markers on top.
 */
#include "shape_render.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexlo_shape {

void placeForView(kestrum::Polygon& shape, const RenderOptions& options) {
  shape.angle = options.angleDegrees * std::numbers::pi / 180.0;
  shape.scale = options.scale;
  shape.x = options.originGiven ? options.originX : options.width / 2.0;
  shape.y = options.originGiven ? options.originY : options.height / 2.0;
  // Fitting keeps the angle set above and replaces only scale and origin. Without vertices there
  // is no box, so the plain placement stays.
  if (!options.fit || shape.vertexCount == 0) return;

  // The box of the shape turned as it will be drawn, at scale 1.
  const double s = std::sin(shape.angle), c = std::cos(shape.angle);
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    const kestrum::Vertex& p = shape.vertices[i];
    // With y pointing down, this turn is clockwise on the image: at 90 degrees the point (1, 0)
    // goes to (0, 1), which is below the origin.
    const double x = p.x * c - p.y * s, y = p.x * s + p.y * c;
    if (!std::isfinite(x) || !std::isfinite(y)) continue;  // never drawn, so never fitted
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  // If no vertex was finite, the limits are still +infinity and -infinity, and the placement from
  // the options is kept.
  if (!(minX <= maxX)) return;
  const double margin = std::max(1.0, std::floor(0.05 * std::min(options.width, options.height)));
  // The drawable span runs from pixel margin to pixel side-1-margin.
  const double roomX = std::max(0.0, options.width - 1 - 2 * margin);
  const double roomY = std::max(0.0, options.height - 1 - 2 * margin);
  // At 640 x 480 the margin is 24 and the room 591 x 431. A 100 x 50 box allows scales of 5.91 and
  // 8.62, and the smaller is taken so that both sides fit. A flat box is scaled by its one
  // non-zero span, which avoids a division by zero.
  const double spanX = maxX - minX, spanY = maxY - minY;
  double scale = 1.0;
  if (spanX > 0 && spanY > 0) scale = std::min(roomX / spanX, roomY / spanY);
  else if (spanX > 0) scale = roomX / spanX;
  else if (spanY > 0) scale = roomY / spanY;
  // Catches an image too small to leave any room (scale 0) and spans that overflow; such shapes
  // are centred at scale 1.
  if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
  shape.scale = scale;
  // Centres on the middle between the first and last pixel, hence side - 1. For x from 0 to 100 at
  // scale 5.91 in a width of 640, the origin is 319.5 - 295.5 = 24, so the box runs from pixel 24
  // to 615.
  shape.x = (options.width - 1) / 2.0 - scale * (minX + maxX) / 2.0;
  shape.y = (options.height - 1) / 2.0 - scale * (minY + maxY) / 2.0;
}

raster::Image renderShape(kestrum::Polygon& shape, const RenderOptions& options) {
  raster::Image image = raster::makeImage(options.width, options.height);
  if (image.pixels.empty()) return image;
  std::fill(image.pixels.begin(), image.pixels.end(), options.background);
  placeForView(shape, options);
  kestrum::RenderTarget target;
  target.destination = &image;
  kestrum::RENDERPOLY(target, shape);
  // The colour the editor draws its markers in.
  if (options.markers) kestrum::RENDERVERTICES(target, shape, 0xFFFF0000);
  return image;
}

}  // namespace vexlo_shape
