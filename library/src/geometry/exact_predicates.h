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

namespace kestrum::geometry {

// +1, 0 or -1: the sign of the determinant above.
int orient2d(double ax, double ay, double bx, double by, double cx, double cy);

// The exact path alone, without the floating-point filter: the sign of the
// determinant from its expansion. orient2d gives the same answer; tests use
// this to reach the exact path on points the filter would settle.
int orient2dExact(double ax, double ay, double bx, double by, double cx, double cy);

}  // namespace kestrum::geometry
