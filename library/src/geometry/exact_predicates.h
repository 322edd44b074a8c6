// Exact orientation of three points, for geometry that must never take a
// wrong turn because of rounding (the simplifier's crossing tests, and what
// is built on it later).
//
// The sign is that of the determinant
//     | ax - cx   ay - cy |
//     | bx - cx   by - cy |
// evaluated exactly: positive when a, b, c turn counter-clockwise in a frame
// whose y axis points up (clockwise on the screen, where y points down),
// negative for the other turn, zero exactly when the three points lie on one
// line. A floating-point evaluation with a proven error bound answers almost
// every call; only when its result is too close to zero to be trusted is the
// determinant summed exactly as a floating-point expansion.
//
// Exact for finite coordinates whose products neither overflow nor fall
// into the subnormal range (magnitudes between about 1e-150 and 1e150, and
// zero); the simplifier refuses non-finite points before asking.
#pragma once

#include <cmath>

namespace kestrum::geometry {

// The exact path alone, without the floating-point filter: the sign of the
// determinant from its expansion. orient2d gives the same answer; tests use
// this to reach the exact path on points the filter would settle.
int orient2dExact(double ax, double ay, double bx, double by, double cx, double cy);

// +1, 0 or -1: the sign of the determinant above. The filter is inline: the
// crossing tests call it for every pair of nearby segments, and the call
// itself cost more than the filter's few operations.
inline int orient2d(double ax, double ay, double bx, double by, double cx, double cy) {
  // Error bound of the rounded determinant, relative to |left| + |right|:
  // (3 + 16 eps) eps with eps = 2^-53.
  constexpr double kEpsilon = 1.1102230246251565e-16;
  constexpr double kFilterBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
  const double left = (ax - cx) * (by - cy);
  const double right = (ay - cy) * (bx - cx);
  const double det = left - right;
  const double bound = kFilterBound * (std::fabs(left) + std::fabs(right));
  // Clear of the bound, as almost every call is: the rounded sign is the
  // true one. One test that is nearly always taken, where sorting the cases
  // by the products' signs first cost several unpredictable branches.
  if (std::fabs(det) > bound) return det > 0.0 ? 1 : -1;
  // Products of opposite signs (or a zero one) cannot cancel: the rounded
  // difference keeps the true sign, zero included.
  if ((left > 0.0 && right <= 0.0) || (left < 0.0 && right >= 0.0) || left == 0.0)
    return det > 0.0 ? 1 : (det < 0.0 ? -1 : 0);
  return orient2dExact(ax, ay, bx, by, cx, cy);
}

}  // namespace kestrum::geometry
