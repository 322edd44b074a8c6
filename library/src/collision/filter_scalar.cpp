// The plain scalar filter kernels (any processor) and their table.
#include "collision/filter_kernels.h"
#include "collision/kernel_choice.h"

namespace kestrum::detail {

namespace {

// Each loop runs from the last entry to the first, shifting the masks up by
// one per entry: shifts by a constant, where an entry's own bit position
// would take a variable shift (several operations on common processors).

// Masks for vertices v[0..len-1] of a shape, len <= 64.
template <bool kInclusive>
SideMasks shapeMasksScalar(const Vertex* v, int len, const Placement& p, double py) {
  uint64_t low = 0, high = 0;
  for (int k = len - 1; k >= 0; --k) {
    const double y = worldY(p, v[k]);
    low = (low << 1) | static_cast<uint64_t>(isLow<kInclusive>(y, py));
    high = (high << 1) | static_cast<uint64_t>(y >= py);
  }
  return {low, high};
}

// Band masks for vertices v[0..len-1], len <= 64: low unless surely above,
// high unless surely below.
SideMasks shapeBandScalar(const Vertex* v, int len, const Placement& p, const Band& band) {
  uint64_t low = 0, high = 0;
  for (int k = len - 1; k >= 0; --k) {
    const double ry = rotatedY(p, v[k]);
    low = (low << 1) | static_cast<uint64_t>(ry < band.above);
    high = (high << 1) | static_cast<uint64_t>(ry > band.below);
  }
  return {low, high};
}

// Masks for world heights ys[0..len-1], len <= 64.
SideMasks worldMasksScalar(const double* ys, int len, double py) {
  uint64_t low = 0, high = 0;
  for (int k = len - 1; k >= 0; --k) {
    low = (low << 1) | static_cast<uint64_t>(ys[k] < py);
    high = (high << 1) | static_cast<uint64_t>(ys[k] >= py);
  }
  return {low, high};
}

}  // namespace

uint64_t pointsNearScalar(const double* pxs, const double* pys, int len, const RingBounds& r) {
  uint64_t near = 0;
  for (int k = len - 1; k >= 0; --k) {
    const double px = pxs[k], py = pys[k];
    const bool in = !(py > r.highestY) & !(py <= r.lowestY) & !(px < r.leftX) & !(px > r.rightX);
    near = (near << 1) | static_cast<uint64_t>(in);
  }
  return near;
}

const Kernels kScalarKernels = {shapeMasksScalar<false>, shapeMasksScalar<true>, shapeBandScalar, worldMasksScalar,
                                pointsNearScalar, &kSmallRingScalar, 24, 0, 0, pointInPolygonPlain, inPolyPlain};

}  // namespace kestrum::detail
