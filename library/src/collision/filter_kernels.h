// The filter pass of the point tests for larger shapes. It looks only at
// the heights of the vertices, 64 at a time, and packs into two bit masks
// which vertices are "low" (below the point; for INPOLY, at or below it) and
// which "high" (at or above it). An edge can only count if one end is low and
// the other high, and the masks give that for 64 edges at once with a few
// shifts and ands (candidate_edges.h). The kernels have no data-dependent
// branches; there are plain, AVX and AVX-512 ones.
//
//
// Two kinds of filter. The exact one computes each vertex's world y and
// compares it with the point's height. The band filter saves the last two
// steps (scale and move): it compares the rotated height ry with two bounds
// found once per call (see Band), and reports vertices near the point's
// height as both low and high, which only adds candidates. Either way every
// edge that can count is a candidate, and the exact rule decides.
#pragma once

#include <cstdint>

#include "collision/vertex_in_shape.h"
#include "collision/x86_kernels.h"
#include "kestrum/kestrum.h"
#include "shapes/placement.h"

namespace kestrum::detail {

// Bit k of low and high describes vertex base + k of the chunk.
struct SideMasks {
  uint64_t low;
  uint64_t high;
};

// kInclusive: "low" means at or below the point's height (INPOLY), else
// strictly below it (POINTINPOLYGON). "high" is at or above it for both.
template <bool kInclusive>
inline bool isLow(double y, double py) {
  if constexpr (kInclusive) {
    return y <= py;
  } else {
    return y < py;
  }
}

// Rotated heights at or below `below` give a world y strictly below the
// point's height, those at or above `above` one strictly above it.
//
// Why: for a finite positive scale and a finite origin y, the world y
// fl(fl(scale * ry) + y) never decreases as ry grows (rounding to nearest
// keeps order, and so do multiplying by a positive number and adding a
// constant; infinite ry give infinite y of the same sign). So once one value
// of ry is seen, by evaluating that very expression, to land below (above)
// the point's height, every smaller (larger) ry does too. A NaN ry gives a
// NaN y, neither low nor high, and fails both comparisons with the bounds.
struct Band {
  double below;
  double above;
};

// Finds a band around the ry that maps onto the point's height, a few
// rounding steps wide. False when the placement or the height is not finite
// (or the scale not positive); the exact filter is used then.
bool bandAround(const Placement& p, double py, Band& band);

// Bit k set when point k of pxs, pys (len <= 64) lies within the bounds
// (see RingBounds; a NaN coordinate counts as within, as the exact test
// would then decide).
uint64_t pointsNearScalar(const double* pxs, const double* pys, int len, const RingBounds& r);

#ifdef KESTRUM_X86_KERNELS
// The AVX kernels on world coordinates placed beforehand, which the AVX-512
// kernels share.
SideMasks worldMasksAvx(const double* ys, int len, double py);
uint64_t pointsNearAvx(const double* pxs, const double* pys, int len, const RingBounds& r);
#endif

}  // namespace kestrum::detail
