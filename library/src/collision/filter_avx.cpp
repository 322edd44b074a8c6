// The AVX filter kernels and their table: four vertices a group, two groups
// a step.
#include "collision/filter_avx.h"
#include "collision/filter_kernels.h"
#include "collision/kernel_choice.h"

#ifdef KESTRUM_X86_KERNELS

namespace kestrum::detail {

namespace {

// Turns comparisons of up to 64 heights or points into 64-bit masks, where bit k answers for entry
// k. The vector loops take whole groups of four and a scalar loop or kernel finishes the rest with
// matching comparisons, so k carries on from one loop to the next and doubles as the shift. The
// table at the end gathers these kernels with the exact-mask ones from the header.
__attribute__((target("avx"))) inline void bandSides4(__m256d ry, __m256d below, __m256d above, int shift,
                                                      uint64_t& low, uint64_t& high) {
  const unsigned l = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(ry, above, _CMP_LT_OQ)));
  const unsigned h = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(ry, below, _CMP_GT_OQ)));
  low |= static_cast<uint64_t>(l) << shift;
  high |= static_cast<uint64_t>(h) << shift;
}

__attribute__((target("avx"))) SideMasks shapeBandAvx(const Vertex* v, int len, const Placement& p,
                                                      const Band& band) {
  const __m256d sc = _mm256_setr_pd(p.s, p.c, p.s, p.c);
  const __m256d below = _mm256_set1_pd(band.below);
  const __m256d above = _mm256_set1_pd(band.above);
  uint64_t low = 0, high = 0;
  int k = 0;
  for (; k + 8 <= len; k += 8) {
    const __m256d ya = rotatedHeights4(v + k, sc);
    const __m256d yb = rotatedHeights4(v + k + 4, sc);
    bandSides4(ya, below, above, k, low, high);
    bandSides4(yb, below, above, k + 4, low, high);
  }
  for (; k + 4 <= len; k += 4) bandSides4(rotatedHeights4(v + k, sc), below, above, k, low, high);
  // With len 15 the loops above take entries 0 to 7 and 8 to 11, leaving 12 to 14 here. Widening
  // to 64 bits before the shift matters, as k can pass 31.
  for (; k < len; ++k) {
    const double ry = rotatedY(p, v[k]);
    low |= static_cast<uint64_t>(ry < band.above) << k;
    high |= static_cast<uint64_t>(ry > band.below) << k;
  }
  return {low, high};
}

}  // namespace

// The two comparisons are complementary: a height equal to py is high only, and only NaN sets
// neither bit.
__attribute__((target("avx"))) SideMasks worldMasksAvx(const double* ys, int len, double py) {
  const __m256d height = _mm256_set1_pd(py);
  uint64_t low = 0, high = 0;
  int k = 0;
  for (; k + 8 <= len; k += 8) {
    sides4<false>(_mm256_loadu_pd(ys + k), height, k, low, high);
    sides4<false>(_mm256_loadu_pd(ys + k + 4), height, k + 4, low, high);
  }
  for (; k + 4 <= len; k += 4) sides4<false>(_mm256_loadu_pd(ys + k), height, k, low, high);
  for (; k < len; ++k) {
    low |= static_cast<uint64_t>(ys[k] < py) << k;
    high |= static_cast<uint64_t>(ys[k] >= py) << k;
  }
  return {low, high};
}

// The unordered "not" comparisons are true for NaN, as the scalar negations.
__attribute__((target("avx"))) uint64_t pointsNearAvx(const double* pxs, const double* pys, int len,
                                                      const RingBounds& r) {
  const __m256d high = _mm256_set1_pd(r.highestY), low = _mm256_set1_pd(r.lowestY);
  const __m256d left = _mm256_set1_pd(r.leftX), right = _mm256_set1_pd(r.rightX);
  uint64_t near = 0;
  int k = 0;
  for (; k + 4 <= len; k += 4) {
    const __m256d px = _mm256_loadu_pd(pxs + k), py = _mm256_loadu_pd(pys + k);
    // The height range is open at the bottom and closed at the top: a point at lowestY drops out,
    // one at highestY stays. Both x bounds are included.
    const __m256d y = _mm256_and_pd(_mm256_cmp_pd(py, high, _CMP_NGT_UQ), _mm256_cmp_pd(py, low, _CMP_NLE_UQ));
    const __m256d x = _mm256_and_pd(_mm256_cmp_pd(px, left, _CMP_NLT_UQ), _mm256_cmp_pd(px, right, _CMP_NGT_UQ));
    near |= static_cast<uint64_t>(_mm256_movemask_pd(_mm256_and_pd(x, y))) << k;
  }
  // The scalar kernel numbers its bits from 0, so its result is moved up by k. The test also keeps
  // the shift legal: with len 64, k ends at 64, and shifting a 64-bit value that far is undefined.
  if (k < len) near |= pointsNearScalar(pxs + k, pys + k, len - k, r) << k;
  return near;
}

// Entries are matched to the fields of Kernels by position: 24 is bandMinVertices, 64 maskedMax
// and 1 the level.
const Kernels kAvxKernels = {shapeMasksAvx<false>, shapeMasksAvx<true>, shapeBandAvx, worldMasksAvx,
                             pointsNearAvx, &kSmallRingAvx, 24, 64, 1, pointInPolygonAvx, inPolyAvx};

}  // namespace kestrum::detail

#endif  // KESTRUM_X86_KERNELS
