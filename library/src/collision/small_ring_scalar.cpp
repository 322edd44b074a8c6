// The plain scalar small-shape kernels (any processor): the exact per-edge
// rules over the ring layout, edge by edge.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "collision/edge_rules.h"
#include "collision/small_ring.h"

namespace kestrum::detail {

namespace {

// Shapes of up to this many vertices have every edge decided in arithmetic
// (found by measurement).
constexpr int kEveryEdgeMaxScalar = 4;

bool placeScalar(const Vertex* v, int n, const Placement& p, double* xs, double* ys) {
  bool allTame = true;
  for (int k = 0; k < n; ++k) {
    xs[k + 1] = worldX(p, v[k]);
    ys[k + 1] = worldY(p, v[k]);
    // Both tests every time, without a branch.
    allTame &= static_cast<int>(isTame(xs[k + 1])) & static_cast<int>(isTame(ys[k + 1]));
  }
  closeRing(xs, ys, n);
  return allTame;
}

// Edge k runs from vertex k - 1 (layout entry k) to vertex k (entry k + 1):
// for POINTINPOLYGON j = entry k, i = entry k + 1.
int crossingsLeftScalar(const double* xs, const double* ys, int n, double px, double py) {
  int count = 0;
  for (int k = 0; k < n; ++k) count += crossesLeft(xs[k + 1], ys[k + 1], xs[k], ys[k], px, py);
  return count;
}

// One point against a shape of a few vertices: every edge decided in
// arithmetic, with no branch on the data but the rare unsure edge, which
// sends the whole shape through the rules edge by edge. For so few edges
// this costs less than the masks' loop and its mispredicted exit.
template <bool kInPoly>
int countEveryEdgeScalar(const Vertex* v, int n, const Placement& p, double px, double py) {
  double xa = worldX(p, v[n - 1]), ya = worldY(p, v[n - 1]);
  int count = 0, unsure = 0;
  for (int k = 0; k < n; ++k) {
    const double xb = worldX(p, v[k]), yb = worldY(p, v[k]);
    if constexpr (kInPoly) {
      // INPOLY's edge from a to b.
      const int spans = (static_cast<int>(ya <= py) & static_cast<int>(yb >= py)) |
                        (static_cast<int>(yb <= py) & static_cast<int>(ya >= py));
      const double dx = xb - xa, dy = yb - ya;
      const int side = normalSlope(dx, dy) ? sideOfPoint(xa, ya, dx, dy, px, py) : 0;
      count += spans & static_cast<int>(side > 0);
      unsure |= spans & static_cast<int>(side == 0);
    } else {
      // POINTINPOLYGON's edge from j = a to i = b.
      const int crosses = (static_cast<int>(yb < py) & static_cast<int>(ya >= py)) |
                          (static_cast<int>(ya < py) & static_cast<int>(yb >= py));
      const int side = sideOfPoint(xb, yb, xa - xb, ya - yb, px, py);
      count += crosses & static_cast<int>(side < 0);
      unsure |= crosses & static_cast<int>(side == 0);
    }
    xa = xb;
    ya = yb;
  }
  if (unsure != 0) [[unlikely]] {
    count = 0;
    for (int k = 0, j = n - 1; k < n; j = k++) {
      const double xj = worldX(p, v[j]), yj = worldY(p, v[j]), xk = worldX(p, v[k]), yk = worldY(p, v[k]);
      count += kInPoly ? crossesRight(xj, yj, xk, yk, px, py) : crossesLeft(xk, yk, xj, yj, px, py);
    }
  }
  return count;
}

// One point against a shape of any size, without a branch per edge: a
// loop over 64 vertices at a time computes only their world heights and
// packs which lie below the point's height (for INPOLY, at or below it, and
// a second mask of those at or above it) into bit masks; an edge can only
// count when its ends lie on opposite sides, and the masks give those edges
// at once. Only they (a handful per point) are placed in full and go through
// the exact rule, which decides by the sign of a cross product and divides
// only for edges passing within a few roundings of the point. The rules give
// 0 for every edge left out, so the count is theirs.
//
// The masks are built last vertex first, each shifting the ones after it up
// by one: shifts by a constant, where a vertex's own bit position would take
// a variable shift (several operations on common processors).
//
// POINTINPOLYGON needs one mask: an edge counts only if one end is below the
// height and the other at or above it, so only edges whose ends differ in
// "below" can; of those, the ones with a NaN end (not below, yet not at or
// above) are left out before the rule for crossing edges.
template <bool kInPoly>
int countPointScalar(const Vertex* v, int n, const Placement& p, double px, double py) {
  if (n <= kEveryEdgeMaxScalar) return countEveryEdgeScalar<kInPoly>(v, n, p, px, py);
  const double lastY = worldY(p, v[n - 1]);
  uint64_t carryLow = kInPoly ? lastY <= py : lastY < py;
  uint64_t carryHigh = lastY >= py;
  int count = 0;
  for (int base = 0; base < n; base += 64) {
    const int len = std::min(64, n - base);
    const Vertex* chunk = v + base;
    uint64_t low = 0, high = 0;
    for (int k = len - 1; k >= 0; --k) {
      const double y = worldY(p, chunk[k]);
      low = (low << 1) | static_cast<uint64_t>(kInPoly ? y <= py : y < py);
      if constexpr (kInPoly) high = (high << 1) | static_cast<uint64_t>(y >= py);
    }
    // Bit k of the shifted masks is the side of the vertex before vertex
    // base + k.
    const uint64_t prevLow = (low << 1) | carryLow;
    uint64_t candidates;
    if constexpr (kInPoly) {
      candidates = (low & ((high << 1) | carryHigh)) | (prevLow & high);
      carryHigh = (high >> (len - 1)) & 1;
    } else {
      candidates = (low ^ prevLow) & (len == 64 ? ~uint64_t{0} : (uint64_t{1} << len) - 1);
    }
    carryLow = (low >> (len - 1)) & 1;
    while (candidates != 0) {
      const int i = base + std::countr_zero(candidates);
      candidates &= candidates - 1;
      const int j = i == 0 ? n - 1 : i - 1;
      const double xi = worldX(p, v[i]), yi = worldY(p, v[i]);
      const double xj = worldX(p, v[j]), yj = worldY(p, v[j]);
      if constexpr (kInPoly) {
        // INPOLY's edge runs from vertex j to i.
        count += spanningEdgeRight(xj, yj, xi, yi, px, py);
      } else if ((yi == yi) & (yj == yj)) {
        // POINTINPOLYGON's edge runs from j (its start) to i (its end).
        count += crossingEdgeLeft(xi, yi, xj, yj, px, py);
      }
    }
  }
  return count;
}

}  // namespace

const SmallRingKernels kSmallRingScalar = {placeScalar, crossingsLeftScalar, countPointScalar<false>,
                                           countPointScalar<true>, kSmallPointMaxScalar, kSmallInPolyMaxScalar};

}  // namespace kestrum::detail
