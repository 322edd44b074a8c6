// World positions of a run of a shape's vertices, written into a buffer the
// caller provides: the drawing procedures place a shape a piece at a time
// through a small buffer on the stack instead of a whole world copy, so
// drawing needs no memory in proportion to the shape.
#pragma once

#include <cstdint>

#include "kestrum/kestrum.h"

namespace kestrum::detail {

// The rotation of a placement, computed once per shape.
struct Turn {
  double s;  // sine of the shape's angle
  double c;  // cosine of the shape's angle
};

Turn turnOf(const Polygon& shape);

// out[k] = the world record of vertex first + k, for k in [0, count): bit for
// bit what APPLYTRANSFORMATION gives for it. The run must lie in the shape.
void placeRun(const Polygon& shape, const Turn& turn, int32_t first, int32_t count, Vertex* out);

// The world position of a stored point: rotate, then scale, then translate.
// The one formula behind every placement, so that all agree to the last bit
// (the build turns off floating-point contraction, so no fused multiply-add
// can make one caller round differently from another).
inline void toWorld(const Polygon& shape, const Turn& turn, double px, double py, double& wx, double& wy) {
  const double rx = turn.c * px - turn.s * py;
  const double ry = turn.s * px + turn.c * py;
  wx = shape.scale * rx + shape.x;
  wy = shape.scale * ry + shape.y;
}

}  // namespace kestrum::detail
