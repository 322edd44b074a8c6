// The vertex-in-shape test on world coordinates placed beforehand, shared by
// TESTCOLLISION, COLLIDINGPAIRS and the overlap and ray tests (which place
// shapes in the same ring layout): placing a ring, the bounds a point must
// lie within, and the loop over a shape's points.
#pragma once

#include <cstdint>

#include "kestrum/kestrum.h"
#include "shapes/placement.h"

namespace kestrum::detail {

inline bool hasVertices(const Polygon& shape) { return shape.vertexCount > 0 && shape.vertices != nullptr; }

inline constexpr double kTameLimit = 0x1p1000;

// World coordinates of every vertex in the ring layout of small_ring.h:
// xs[0], ys[0] the last vertex, xs[1..n], ys[1..n] the vertices in order
// (bit for bit those of a world copy), xs[n+1..n+3], ys[n+1..n+3] zero; so
// the arrays hold n + 4 entries. The shape must have vertices. True when the
// ring is tame: every coordinate's magnitude is below kTameLimit (no NaN, no
// infinity, and no difference of two coordinates can overflow).
bool placeRing(const Polygon& shape, const Placement& p, double* xs, double* ys);

// Where a point must lie to be inside a ring by POINTINPOLYGON's rule.
// Heights: above lowestY and at most highestY (no edge crosses any other
// height). Across: from leftX to rightX. For a tame ring, a point left of
// that span has no crossing left of it, and a point right of it has every
// crossing edge left of it, an even number around a closed ring of finite
// heights; for any other ring the span is unbounded.
struct RingBounds {
  double lowestY;
  double highestY;
  double leftX;
  double rightX;
  bool tame;  // as placeRing told
};

// The bounds of a shape whose plumb lines are fresh.
RingBounds boundsOf(const Polygon& shape, bool tame);

// The second half of TESTCOLLISION, once the boxes are known to overlap:
// 1 when one of the m points (pxs[k], pys[k]) lies inside the n-vertex ring
// (xs, ys, in the ring layout) by POINTINPOLYGON's rule, else 0.
int32_t anyPointInside(const double* xs, const double* ys, int32_t n, const RingBounds& bounds, const double* pxs,
                       const double* pys, int32_t m);

}  // namespace kestrum::detail
