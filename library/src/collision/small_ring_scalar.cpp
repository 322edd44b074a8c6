// The plain scalar small-shape kernels (any processor): the exact per-edge
// rules over the ring layout, edge by edge.
#include <bit>
#include <cmath>
#include <cstdint>

#include "collision/candidate_edges.h"
#include "collision/edge_rules.h"
#include "collision/small_ring.h"

namespace kestrum::detail {

namespace {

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

// One point against a shape of up to 64 vertices, without a branch per
// edge: a first loop computes only the world heights and packs which
// vertices lie below the point's height (for INPOLY, at or below it) and
// which at or above it into two masks; an edge can only count when one end
// is on each side, and the masks give those edges at once. Only they (a
// handful per point) are placed in full and go through the exact rule, which
// decides by the sign of a cross product and divides only for edges passing
// within a few roundings of the point. The rule gives 0 for every edge left
// out (both ends on one side, or a NaN height), so the count is the rule's.
template <bool kInPoly>
int countPointScalar(const Vertex* v, int n, const Placement& p, double px, double py) {
  // Last vertex first, each shifting the ones after it up by one: shifts by
  // a constant, where the vertex's own bit position would take a variable
  // shift (several operations on common processors).
  uint64_t low = 0, high = 0;
  for (int k = n - 1; k >= 0; --k) {
    const double y = worldY(p, v[k]);
    low = (low << 1) | static_cast<uint64_t>(kInPoly ? y <= py : y < py);
    high = (high << 1) | static_cast<uint64_t>(y >= py);
  }
  return countMaskedEdges<kInPoly>(low, high, v, n, p, px, py);
}

}  // namespace

const SmallRingKernels kSmallRingScalar = {placeScalar, crossingsLeftScalar, countPointScalar<false>,
                                           countPointScalar<true>, kSmallPointMaxScalar, kSmallPointMaxScalar};

}  // namespace kestrum::detail
