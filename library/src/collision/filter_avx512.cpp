// The AVX-512 filter kernels and their table: eight vertices a group,
// compared straight into masks. Work on world coordinates placed beforehand
// stays with the AVX kernels.
#include "collision/filter_kernels.h"
#include "collision/kernel_choice.h"
#include "collision/vertex_lanes.h"

#ifdef KESTRUM_X86_KERNELS

namespace kestrum::detail {

namespace {

// The exact masks eight vertices at a time: world heights in lanes,
// compared straight into masks (ordered comparisons: NaN is neither side).
template <bool kInclusive>
__attribute__((target("avx512f,avx512dq"))) SideMasks shapeMasksAvx512(const Vertex* v, int len,
                                                                      const Placement& p, double py) {
  const __m512d s = _mm512_set1_pd(p.s), c = _mm512_set1_pd(p.c);
  const __m512d scale = _mm512_set1_pd(p.scale), originY = _mm512_set1_pd(p.y), height = _mm512_set1_pd(py);
  constexpr int kLow = kInclusive ? _CMP_LE_OQ : _CMP_LT_OQ;
  uint64_t low = 0, high = 0;
  for (int k = 0; k < len; k += 8) {
    __m512d xs, ys;
    loadVertices8(v + k, len - k, xs, ys);
    const __m512d ry = _mm512_add_pd(_mm512_mul_pd(s, xs), _mm512_mul_pd(c, ys));
    const __m512d y = _mm512_add_pd(_mm512_mul_pd(scale, ry), originY);
    const __mmask8 lanes = static_cast<__mmask8>(len - k >= 8 ? 0xFF : (1u << (len - k)) - 1u);
    low |= static_cast<uint64_t>(_mm512_mask_cmp_pd_mask(lanes, y, height, kLow)) << k;
    high |= static_cast<uint64_t>(_mm512_mask_cmp_pd_mask(lanes, y, height, _CMP_GE_OQ)) << k;
  }
  return {low, high};
}

// The band masks eight vertices at a time: rotated heights s*x + c*y in
// lanes, compared straight into masks.
__attribute__((target("avx512f,avx512dq"))) SideMasks shapeBandAvx512(const Vertex* v, int len,
                                                                     const Placement& p, const Band& band) {
  const __m512d s = _mm512_set1_pd(p.s), c = _mm512_set1_pd(p.c);
  const __m512d below = _mm512_set1_pd(band.below), above = _mm512_set1_pd(band.above);
  uint64_t low = 0, high = 0;
  for (int k = 0; k < len; k += 8) {
    __m512d xs, ys;
    loadVertices8(v + k, len - k, xs, ys);
    const __m512d ry = _mm512_add_pd(_mm512_mul_pd(s, xs), _mm512_mul_pd(c, ys));
    const __mmask8 lanes = static_cast<__mmask8>(len - k >= 8 ? 0xFF : (1u << (len - k)) - 1u);
    low |= static_cast<uint64_t>(_mm512_mask_cmp_pd_mask(lanes, ry, above, _CMP_LT_OQ)) << k;
    high |= static_cast<uint64_t>(_mm512_mask_cmp_pd_mask(lanes, ry, below, _CMP_GT_OQ)) << k;
  }
  return {low, high};
}

}  // namespace

const Kernels kAvx512Kernels = {shapeMasksAvx512<false>, shapeMasksAvx512<true>, shapeBandAvx512, worldMasksAvx,
                                pointsNearAvx, &kSmallRingAvx512, 512, 64, 2, pointInPolygonThroughTable,
                                inPolyThroughTable};

}  // namespace kestrum::detail

#endif  // KESTRUM_X86_KERNELS
