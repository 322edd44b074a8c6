// A shape's placement in the world and the one formula that maps a stored
// point through it: rotate, then scale, then move. Every part of the library
// that needs world coordinates (the world copy, drawing, the point tests,
// pairs, overlap, rays) goes through this, so all agree to the last bit (the
// build turns off floating-point contraction, so no fused multiply-add can
// make one caller round differently from another; vector kernels repeat the
// same operations lane by lane).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kestrum/kestrum.h"

namespace kestrum::detail {

// A shape's mapping to the world: sine and cosine of its angle, its scale and
// its origin.
struct Placement {
  double s;
  double c;
  double scale;
  double x;
  double y;
};

// The world position of a stored point (px, py).
inline void toWorld(const Placement& p, double px, double py, double& wx, double& wy) {
  const double rx = p.c * px - p.s * py;
  const double ry = p.s * px + p.c * py;
  wx = p.scale * rx + p.x;
  wy = p.scale * ry + p.y;
}

// The same formula a coordinate at a time, for the point tests that often
// need only heights: worldY split in its two steps, the rotated height ry and
// the world y made from it.
inline double worldX(const Placement& p, const Vertex& v) {
  const double rx = p.c * v.x - p.s * v.y;
  return p.scale * rx + p.x;
}
inline double rotatedY(const Placement& p, const Vertex& v) { return p.s * v.x + p.c * v.y; }
inline double worldYFromRotated(const Placement& p, double ry) { return p.scale * ry + p.y; }
inline double worldY(const Placement& p, const Vertex& v) { return worldYFromRotated(p, rotatedY(p, v)); }

// sin and cos cost more than a whole point test of a small shape, and
// callers test many points against one shape, or one shape against many. The
// last two angles seen by this thread are remembered with their sine and
// cosine (keyed on the angle's bits, so -0.0 and NaN are kept apart
// correctly). The values are the ones std::sin and std::cos return, so
// nothing changes but the time.
struct AngleMemo {
  uint64_t bits[2];
  double s[2];
  double c[2];
  uint8_t filled;  // bit k: slot k holds a value
  uint8_t next;    // slot to replace on a miss
};
inline constinit thread_local AngleMemo tAngleMemo = {};

// The placement of a shape whose angle is not remembered: its sine and
// cosine computed and remembered. Out of line, so that the callers' usual
// path (a remembered angle) keeps no registers for the call of sin and cos.
[[gnu::cold]] Placement placementOfNewAngle(const Polygon& shape, uint64_t bits);

// The placement of a shape; inline, as the point tests call it once per
// point.
inline Placement placementOf(const Polygon& shape) {
  uint64_t bits;
  std::memcpy(&bits, &shape.angle, sizeof bits);
  const AngleMemo& memo = tAngleMemo;
  for (int k = 0; k < 2; ++k) {
    if ((memo.filled >> k & 1) && memo.bits[k] == bits) {
      return {memo.s[k], memo.c[k], shape.scale, shape.x, shape.y};
    }
  }
  return placementOfNewAngle(shape, bits);
}

// out[k] = the world record of vertex first + k, for k in [0, count): bit for
// bit what APPLYTRANSFORMATION gives for it. The run must lie in the shape.
// The drawing procedures place a shape a piece at a time through a small
// buffer on the stack instead of a whole world copy.
void placeRun(const Polygon& shape, const Placement& p, int32_t first, int32_t count, Vertex* out);

}  // namespace kestrum::detail
