// The plain scalar filter kernels (any processor) and their table.
#include "collision/filter_kernels.h"
#include "collision/kernel_choice.h"

namespace kestrum::detail {

namespace {

// Masks for vertices v[0..len-1] of a shape, len <= 64.
template <bool kInclusive>
SideMasks shapeMasksScalar(const Vertex* v, int len, const Placement& p, double py) {
  uint64_t low = 0, high = 0;
  for (int k = 0; k < len; ++k) {
    const double y = worldY(p, v[k]);
    low |= static_cast<uint64_t>(isLow<kInclusive>(y, py)) << k;
    high |= static_cast<uint64_t>(y >= py) << k;
  }
  return {low, high};
}

// Band masks for vertices v[0..len-1], len <= 64: low unless surely above,
// high unless surely below.
SideMasks shapeBandScalar(const Vertex* v, int len, const Placement& p, const Band& band) {
  uint64_t low = 0, high = 0;
  for (int k = 0; k < len; ++k) {
    const double ry = rotatedY(p, v[k]);
    low |= static_cast<uint64_t>(ry < band.above) << k;
    high |= static_cast<uint64_t>(ry > band.below) << k;
  }
  return {low, high};
}

// Masks for world heights ys[0..len-1], len <= 64.
SideMasks worldMasksScalar(const double* ys, int len, double py) {
  uint64_t low = 0, high = 0;
  for (int k = 0; k < len; ++k) {
    low |= static_cast<uint64_t>(ys[k] < py) << k;
    high |= static_cast<uint64_t>(ys[k] >= py) << k;
  }
  return {low, high};
}

}  // namespace

uint64_t pointsNearScalar(const double* pxs, const double* pys, int len, const RingBounds& r) {
  uint64_t near = 0;
  for (int k = 0; k < len; ++k) {
    const double px = pxs[k], py = pys[k];
    const bool in = !(py > r.highestY) & !(py <= r.lowestY) & !(px < r.leftX) & !(px > r.rightX);
    near |= static_cast<uint64_t>(in) << k;
  }
  return near;
}

const Kernels kScalarKernels = {shapeMasksScalar<false>, shapeMasksScalar<true>, shapeBandScalar,
                                worldMasksScalar, pointsNearScalar, &kSmallRingScalar, 24, 0};

}  // namespace kestrum::detail
