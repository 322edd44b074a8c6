// The plain scalar small-shape kernels (any processor): the exact per-edge
// rules over the ring layout, edge by edge.
#include <cmath>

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
// for POINTINPOLYGON j = entry k, i = entry k + 1; for INPOLY the first end
// is entry k. Both only need the parity, so the order of edges is free.
int crossingsLeftScalar(const double* xs, const double* ys, int n, double px, double py) {
  int count = 0;
  for (int k = 0; k < n; ++k) count += crossesLeft(xs[k + 1], ys[k + 1], xs[k], ys[k], px, py);
  return count;
}

int crossingsRightScalar(const double* xs, const double* ys, int n, double px, double py) {
  int count = 0;
  for (int k = 0; k < n; ++k) count += crossesRight(xs[k], ys[k], xs[k + 1], ys[k + 1], px, py);
  return count;
}

template <bool kInPoly>
int countPointScalar(const Vertex* v, int n, const Placement& p, double px, double py) {
  double xs[kSmallRingLength], ys[kSmallRingLength];
  if (!placeScalar(v, n, p, xs, ys)) return -1;
  return kInPoly ? crossingsRightScalar(xs, ys, n, px, py) : crossingsLeftScalar(xs, ys, n, px, py);
}

}  // namespace

const SmallRingKernels kSmallRingScalar = {placeScalar, crossingsLeftScalar, countPointScalar<false>,
                                           countPointScalar<true>, kSmallRingMax, kSmallRingMax};

}  // namespace kestrum::detail
