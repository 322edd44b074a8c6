/*
 * Measures the bounding box of the vertices, then rewrites each one in place by subtracting one
 * centre and multiplying by one scale.
 */
#include "svg_place.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexlo_shape {

void placeVertices(std::vector<kestrum::Vertex>& vertices, const Placement& placement) {
  if (vertices.empty()) return;
  double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
  for (const kestrum::Vertex& v : vertices) {
    minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
    minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
  }
  double cx = 0, cy = 0, scale = placement.scale;
  if (placement.fit || placement.centre) {
    cx = minX + (maxX - minX) / 2;
    cy = minY + (maxY - minY) / 2;
  }
  if (placement.fit) {
    double w = maxX - minX, h = maxY - minY;
    // A 16 x 16 icon gets 592 / 16 = 37 across and 432 / 16 = 27 down, so the scale is 27. A side
    // of no length gives infinity, leaving the choice to the other.
    double sx = w > 0 ? (kHomeWidth - 2 * kHomeMargin) / w : std::numeric_limits<double>::infinity();
    double sy = h > 0 ? (kHomeHeight - 2 * kHomeMargin) / h : std::numeric_limits<double>::infinity();
    scale = std::min(sx, sy);
    if (!std::isfinite(scale)) scale = 1.0;
  }
  for (kestrum::Vertex& v : vertices) {
    v.x = (v.x - cx) * scale;
    v.y = (v.y - cy) * scale;
  }
}

}  // namespace vexlo_shape
