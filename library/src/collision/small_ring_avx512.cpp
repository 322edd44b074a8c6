// The AVX-512 small-shape kernels for the single-point tests: eight edges at
// a time, with the rules' own arithmetic masked to the lanes that need it.
#include <bit>

#include "collision/edge_rules.h"
#include "collision/small_ring.h"
#include "collision/vertex_lanes.h"

#ifdef KESTRUM_X86_KERNELS

namespace kestrum::detail {

namespace {

// ---- The same with AVX-512: eight vertices a group ----------------------------
//
// The side test runs on every lane (lanes past the ring's end hold the
// origin and are left out of the count); the rules' own arithmetic, for the
// unsure lanes only, runs masked, so that lanes it does not concern compute
// nothing: the kernels need no tame ring and no stand-in numbers.

// World coordinates of vertices v[k..k+7] (those below n) in eight lanes;
// lanes past the end hold the origin.
__attribute__((target("avx512f,avx512dq"))) inline void place8(const Vertex* v, int k, int n,
                                                              const Placement& p, __m512d& wx, __m512d& wy) {
  __m512d xs, ys;
  loadVertices8(v + k, n - k, xs, ys);
  const __m512d c = _mm512_set1_pd(p.c), s = _mm512_set1_pd(p.s), scale = _mm512_set1_pd(p.scale);
  const __m512d rx = _mm512_sub_pd(_mm512_mul_pd(c, xs), _mm512_mul_pd(s, ys));
  const __m512d ry = _mm512_add_pd(_mm512_mul_pd(s, xs), _mm512_mul_pd(c, ys));
  wx = _mm512_add_pd(_mm512_mul_pd(scale, rx), _mm512_set1_pd(p.x));
  wy = _mm512_add_pd(_mm512_mul_pd(scale, ry), _mm512_set1_pd(p.y));
}

// crossingSide in eight lanes, as masks.
struct SideLanes8 {
  __mmask8 right;
  __mmask8 left;
};

__attribute__((target("avx512f,avx512dq"))) inline SideLanes8 crossingSide8(__m512d xa, __m512d ya, __m512d dx,
                                                                          __m512d dy, __m512d vpx, __m512d vpy) {
  const __m512d signBit = _mm512_set1_pd(-0.0), floor = _mm512_set1_pd(kSideBoundFloor);
  const __m512d a = _mm512_sub_pd(xa, vpx), c = _mm512_sub_pd(vpy, ya);
  const __m512d d = _mm512_add_pd(_mm512_mul_pd(a, dy), _mm512_mul_pd(c, dx));
  const __m512d toward = _mm512_xor_pd(d, _mm512_and_pd(signBit, dy));
  const __m512d spread =
      _mm512_add_pd(_mm512_add_pd(_mm512_abs_pd(a), _mm512_abs_pd(dx)), _mm512_add_pd(_mm512_abs_pd(xa), floor));
  const __m512d bound = _mm512_add_pd(
      _mm512_mul_pd(spread, _mm512_mul_pd(_mm512_set1_pd(kSideBoundScale), _mm512_abs_pd(dy))), floor);
  return {_mm512_cmp_pd_mask(toward, bound, _CMP_GT_OQ),
          _mm512_cmp_pd_mask(toward, _mm512_xor_pd(bound, signBit), _CMP_LT_OQ)};
}

// POINTINPOLYGON's rule for the edges (of the mask `edges`) from (xj, yj)
// to (xi, yi), as the four-lane crossesLeft (small_ring_avx.cpp).
__attribute__((target("avx512f,avx512dq"))) inline __mmask8 crossesLeft8(__mmask8 edges, __m512d xj, __m512d yj,
                                                                        __m512d xi, __m512d yi, __m512d vpx,
                                                                        __m512d vpy) {
  const __mmask8 up =
      _mm512_mask_cmp_pd_mask(_mm512_mask_cmp_pd_mask(edges, yi, vpy, _CMP_LT_OQ), yj, vpy, _CMP_GE_OQ);
  const __mmask8 down =
      _mm512_mask_cmp_pd_mask(_mm512_mask_cmp_pd_mask(edges, yj, vpy, _CMP_LT_OQ), yi, vpy, _CMP_GE_OQ);
  const __mmask8 crosses = up | down;
  const __m512d dx = _mm512_sub_pd(xj, xi), dy = _mm512_sub_pd(yj, yi);
  const SideLanes8 side = crossingSide8(xi, yi, dx, dy, vpx, vpy);
  const __mmask8 counted = crosses & side.left;
  const __mmask8 unsure = crosses & static_cast<__mmask8>(~(side.left | side.right));
  if (unsure == 0) return counted;
  const __m512d t = _mm512_maskz_div_pd(unsure, _mm512_maskz_sub_pd(unsure, vpy, yi), dy);
  const __m512d x = _mm512_maskz_add_pd(unsure, _mm512_maskz_mul_pd(unsure, dx, t), xi);
  return counted | _mm512_mask_cmp_pd_mask(unsure, x, vpx, _CMP_LT_OQ);
}

// INPOLY's rule for the edges (of the mask `edges`) from (xa, ya) to
// (xb, yb), as the four-lane crossesRight; the slope's test compares the bit
// patterns as integers.
__attribute__((target("avx512f,avx512dq"))) inline __mmask8 crossesRight8(__mmask8 edges, __m512d xa, __m512d ya,
                                                                         __m512d xb, __m512d yb, __m512d vpx,
                                                                         __m512d vpy) {
  const __mmask8 aLow = _mm512_mask_cmp_pd_mask(edges, ya, vpy, _CMP_LE_OQ);
  const __mmask8 aHigh = _mm512_mask_cmp_pd_mask(edges, ya, vpy, _CMP_GE_OQ);
  const __mmask8 bLow = _mm512_cmp_pd_mask(yb, vpy, _CMP_LE_OQ);
  const __mmask8 bHigh = _mm512_cmp_pd_mask(yb, vpy, _CMP_GE_OQ);
  const __mmask8 heights = (aLow & bHigh) | (aHigh & bLow);
  const __mmask8 vertical = _mm512_mask_cmp_pd_mask(heights, xa, xb, _CMP_EQ_OQ);
  const __m512d dx = _mm512_sub_pd(xb, xa), dy = _mm512_sub_pd(yb, ya);
  const SideLanes8 side = crossingSide8(xa, ya, dx, dy, vpx, vpy);
  // -kSlopeGap < gap < kSlopeGap, as one unsigned comparison.
  const __m512i gap = _mm512_sub_epi64(_mm512_castpd_si512(_mm512_abs_pd(dy)), _mm512_castpd_si512(_mm512_abs_pd(dx)));
  const __mmask8 normalSlope = _mm512_cmplt_epu64_mask(_mm512_add_epi64(gap, _mm512_set1_epi64(kSlopeGap - 1)),
                                                       _mm512_set1_epi64(2 * kSlopeGap - 1));
  const __mmask8 sloped = heights & static_cast<__mmask8>(~vertical);
  const __mmask8 counted =
      _mm512_mask_cmp_pd_mask(vertical, xa, vpx, _CMP_GT_OQ) | (sloped & normalSlope & side.right);
  const __mmask8 unsure = sloped & static_cast<__mmask8>(~(normalSlope & (side.left | side.right)));
  if (unsure == 0) return counted;
  const __mmask8 swap = _mm512_cmp_pd_mask(ya, yb, _CMP_GT_OQ);
  const __m512d x1 = _mm512_mask_blend_pd(swap, xa, xb), y1 = _mm512_mask_blend_pd(swap, ya, yb);
  const __m512d x2 = _mm512_mask_blend_pd(swap, xb, xa), y2 = _mm512_mask_blend_pd(swap, yb, ya);
  const __mmask8 rule = _mm512_mask_cmp_pd_mask(unsure, y1, y2, _CMP_NEQ_OQ) &
                        (_mm512_cmp_pd_mask(x1, vpx, _CMP_GT_OQ) | _mm512_cmp_pd_mask(x2, vpx, _CMP_GT_OQ));
  const __m512d m = _mm512_maskz_div_pd(rule, _mm512_maskz_sub_pd(rule, y2, y1), _mm512_maskz_sub_pd(rule, x2, x1));
  const __m512d x = _mm512_maskz_add_pd(rule, _mm512_maskz_div_pd(rule, _mm512_maskz_sub_pd(rule, vpy, y1), m), x1);
  return counted | _mm512_mask_cmp_pd_mask(rule, x, vpx, _CMP_GT_OQ);
}

template <bool kInPoly>
__attribute__((target("avx512f,avx512dq"))) int countPointAvx512(const Vertex* v, int n, const Placement& p,
                                                                double px, double py) {
  const __m512d vpx = _mm512_set1_pd(px), vpy = _mm512_set1_pd(py);
  if (n <= 8) {
    // One group: each lane's previous vertex is the lane before, lane 0's
    // the last vertex, lane n - 1.
    __m512d wx, wy;
    place8(v, 0, n, p, wx, wy);
    const __m512i rotate = _mm512_mask_set1_epi64(_mm512_setr_epi64(0, 0, 1, 2, 3, 4, 5, 6), 1, n - 1);
    const __m512d xa = _mm512_permutex2var_pd(wx, rotate, wx), ya = _mm512_permutex2var_pd(wy, rotate, wy);
    const __mmask8 edges = static_cast<__mmask8>((1u << n) - 1u);
    const __mmask8 counted = kInPoly ? crossesRight8(edges, xa, ya, wx, wy, vpx, vpy)
                                     : crossesLeft8(edges, xa, ya, wx, wy, vpx, vpy);
    return std::popcount(static_cast<unsigned>(counted));
  }
  // The last group is placed first: lane (n - 1) % 8 holds the last
  // vertex, the first group's "previous". Each later group takes lane 7 of
  // the one before: (b7, a0, ..., a6).
  const int lastGroup = (n - 1) & ~7;
  __m512d lastX, lastY;
  place8(v, lastGroup, n, p, lastX, lastY);
  const __m512i shift = _mm512_setr_epi64(15, 0, 1, 2, 3, 4, 5, 6);
  const __m512i fromLast = _mm512_mask_set1_epi64(shift, 1, 8 + ((n - 1) & 7));
  __m512d prevX = lastX, prevY = lastY;
  int count = 0;
  for (int k = 0; k < n; k += 8) {
    __m512d wx = lastX, wy = lastY;
    if (k != lastGroup) place8(v, k, n, p, wx, wy);
    // Lane l: the edge from vertex k + l - 1 (a) to vertex k + l (w).
    const __m512i previous = k == 0 ? fromLast : shift;
    const __m512d xa = _mm512_permutex2var_pd(wx, previous, prevX);
    const __m512d ya = _mm512_permutex2var_pd(wy, previous, prevY);
    prevX = wx;
    prevY = wy;
    const __mmask8 edges = static_cast<__mmask8>(n - k >= 8 ? 0xFF : (1u << (n - k)) - 1u);
    // INPOLY's edge runs from a to w; POINTINPOLYGON names a the edge's
    // start j and w its end i.
    const __mmask8 counted = kInPoly ? crossesRight8(edges, xa, ya, wx, wy, vpx, vpy)
                                     : crossesLeft8(edges, xa, ya, wx, wy, vpx, vpy);
    count += std::popcount(static_cast<unsigned>(counted));
  }
  return count;
}


}  // namespace

// Placing a ring and counting points against a placed one stay with AVX.
const SmallRingKernels kSmallRingAvx512 = {placeAvx, crossingsLeftAvx, countPointAvx512<false>,
                                           countPointAvx512<true>, kSmallPointMaxAvx512, kSmallInPolyMaxAvx512};

}  // namespace kestrum::detail

#endif  // KESTRUM_X86_KERNELS
