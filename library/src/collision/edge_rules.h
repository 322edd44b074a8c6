// The exact per-edge rules of the two point tests, shared by every kernel
// that decides an edge in scalar code (the candidate walk, the small-shape
// kernels' plain version, and the vertex-in-shape loops).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kestrum::detail {

// Which side of the point an edge crosses, without dividing.
//
// Both rules compute where an edge crosses the point's height with one
// division (POINTINPOLYGON) or two (INPOLY) and compare that x with px. The
// answer can be found without dividing whenever it is plain; only the rest
// needs the rule's own divisions.
//
// For an edge from (xa, ya) to (xb, yb), dx = xb - xa and dy = yb - ya, the
// exact crossing lies right of px when
//   d = (xa - px) * dy + (py - ya) * dx
// has the sign of dy, and left of it when d has the other sign (measured
// from the other end, d and dy both change sign, so either end will do).
// When the height lies between the ends, the crossing a rule computes is
// within 8 rounding units (2^-53 each) of |dx| + |xa| of the exact one
// (for INPOLY, given that its slope dy / dx is a normal number), and the
// computed d is within 5 units of (|xa - px| + |dx|) * |dy| of the exact d.
// So when |d| is more than 2^-48 (32 units, over twice what the roundings
// can add up to) of (|xa - px| + |dx| + |xa|) * |dy|, plus a little for what
// underflow loses, the rule's comparison comes out as d's sign says: the
// answer is "sure". Otherwise (points on the edge or within a few roundings
// of it, edges at the point's height, NaN and infinite numbers, which make d
// or the bound NaN or infinite) it is "unsure", and the rule's divisions
// decide; random points almost never need that.
inline constexpr double kSideBoundScale = 0x1p-48;
inline constexpr double kSideBoundFloor = 0x1p-1000;

// A slope dy / dx is a normal number when the bit patterns of |dy| and |dx|
// (which grow with the value) differ by less than 500 powers of two, or
// when neither magnitude exceeds the other 2^500 times over.
inline constexpr int64_t kSlopeGap = int64_t{500} << 52;
inline constexpr double kSlopeRatio = 0x1p500;

inline int64_t bitPattern(double v) {
  int64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

inline bool normalSlope(double dx, double dy) {
  const int64_t gap = bitPattern(std::fabs(dy)) - bitPattern(std::fabs(dx));
  return gap > -kSlopeGap && gap < kSlopeGap;
}

// 1 when the edge surely crosses right of px, -1 surely left, 0 unsure.
//
// Written without a branch on the data: which way the edges cross, and on
// which side of the point, are as good as random, so branches on them would
// be mispredicted about half of the time. d times the sign of dy (an exact
// product) is d with dy's sign taken out.
inline int sideOfPoint(double xa, double ya, double dx, double dy, double px, double py) {
  const double a = xa - px;
  const double d = a * dy + (py - ya) * dx;
  const double toward = d * std::copysign(1.0, dy);
  const double bound =
      ((std::fabs(a) + std::fabs(dx)) + (std::fabs(xa) + kSideBoundFloor)) * (kSideBoundScale * std::fabs(dy)) +
      kSideBoundFloor;
  return static_cast<int>(toward > bound) - static_cast<int>(toward < -bound);
}

// crossesLeft for an edge known to cross the point's height (one end below
// it, the other at or above it), as the candidate edges of the point tests'
// masks are: only the side is left to decide.
inline int crossingEdgeLeft(double xi, double yi, double xj, double yj, double px, double py) {
  const int side = sideOfPoint(xi, yi, xj - xi, yj - yi, px, py);
  if (side == 0) [[unlikely]] {
    const double t = (py - yi) / (yj - yi);
    return (xj - xi) * t + xi < px ? 1 : 0;
  }
  return static_cast<int>(side < 0);
}

// crossingEdgeLeft computed as the rule states it, with its one division:
// in scalar code, where only the couple of edges crossing the point's height
// get here, this costs less than the side test (a division is cheaper than
// the dozen and a half operations of the bound). The same answer by
// definition; never a division by zero, as the ends' heights differ.
inline int crossingEdgeLeftDivided(double xi, double yi, double xj, double yj, double px, double py) {
  const double t = (py - yi) / (yj - yi);
  return static_cast<int>((xj - xi) * t + xi < px);
}

// POINTINPOLYGON's edge from vertex j to vertex i: 1 when it crosses the
// point's height (a vertex at that height counts as above it) at an x
// strictly left of the point. The divisor is never zero: a crossing edge has
// ends at different heights.
//
// The side tests are combined with & and | rather than && and ||: edges that
// cross go up and down in turn, so branching on each test would be
// mispredicted half of the time, while the combined test is almost always
// true for the candidate edges this is called for.
inline int crossesLeft(double xi, double yi, double xj, double yj, double px, double py) {
  if (((yi < py) & (yj >= py)) | ((yj < py) & (yi >= py))) return crossingEdgeLeft(xi, yi, xj, yj, px, py);
  return 0;
}

// INPOLY's edge from (xa, ya) to (xb, yb): ends ordered by height (swapped
// only when the first is higher), an inclusive height range, and a crossing
// strictly right of the point.
//
// A horizontal edge (equal heights, different x) within the range lies at
// the point's height, so the crossing (py - y1) / m + x1 would be 0 / +-0
// (or 0 / NaN, or inf - inf over something), which is not a number and never
// compares greater. It is therefore decided as "not counted" before any
// division: same answer, no NaN, no floating-point flag raised.
//
// As in crossesLeft, the ordering (a select, not a branch) and the range
// test avoid branches that would follow the edges' alternating directions.
inline int crossesRight(double xa, double ya, double xb, double yb, double px, double py) {
  const bool swap = ya > yb;
  const double x1 = swap ? xb : xa, y1 = swap ? yb : ya;
  const double x2 = swap ? xa : xb, y2 = swap ? ya : yb;
  if ((y1 <= py) & (py <= y2) & ((x1 > px) | (x2 > px))) {
    if (x1 == x2) return 1;   // vertical or zero-length edge
    if (y1 == y2) return 0;   // horizontal edge: NaN crossing, never counted
    if (normalSlope(x2 - x1, y2 - y1)) {
      const int side = sideOfPoint(x1, y1, x2 - x1, y2 - y1, px, py);
      if (side != 0) return side > 0 ? 1 : 0;
    }
    const double m = (y2 - y1) / (x2 - x1);
    return (py - y1) / m + x1 > px ? 1 : 0;
  }
  return 0;
}

// crossesRight for an edge whose ends lie one at or below the point's height
// and the other at or above it, as the candidate edges of INPOLY's masks
// are: the height range holds, so a sure side decides (a crossing surely
// right of px has an end right of it, whichever end is measured from), and
// only unsure edges (among them every vertical and horizontal one) take the
// rule as it stands.
inline int spanningEdgeRight(double xa, double ya, double xb, double yb, double px, double py) {
  const double dx = xb - xa, dy = yb - ya;
  const int side = normalSlope(dx, dy) ? sideOfPoint(xa, ya, dx, dy, px, py) : 0;
  if (side == 0) [[unlikely]] return crossesRight(xa, ya, xb, yb, px, py);
  return static_cast<int>(side > 0);
}

}  // namespace kestrum::detail
