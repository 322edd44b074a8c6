// The exact per-edge rules of the two point tests two edges at a time, in
// the two lanes every x86-64 processor has (SSE2), for the plain kernels and
// the candidate edges of the masks. The lanes do exactly the scalar
// operations (no contraction into fused multiply-adds), so every world
// coordinate and every crossing is the scalar one to the bit.
//
// No branch on the data (but INPOLY's rare edge within a few roundings of
// the point): whether an edge crosses the point's height, and on which side,
// is as good as random. Lanes the rule would not divide for divide harmless
// numbers (0 or a difference over 1) instead, so nothing divides by zero
// that the rule does not; their results are not counted.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "collision/edge_rules.h"
#include "kestrum/kestrum.h"
#include "shapes/placement.h"

#define KESTRUM_EDGE_LANES 1

namespace kestrum::detail {

// Lanes of a where mask is set, of b elsewhere.
inline __m128d pick2(__m128d mask, __m128d a, __m128d b) {
  return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

// World coordinates of the vertices a and b (each loaded as its (x, y)) in
// lanes 0 and 1: the scalar formula lane by lane (no contraction), so the
// same bits.
inline void place2(__m128d a, __m128d b, const Placement& p, __m128d& wx, __m128d& wy) {
  const __m128d xs = _mm_unpacklo_pd(a, b), ys = _mm_unpackhi_pd(a, b);
  const __m128d c = _mm_set1_pd(p.c), s = _mm_set1_pd(p.s), scale = _mm_set1_pd(p.scale);
  wx = _mm_add_pd(_mm_mul_pd(scale, _mm_sub_pd(_mm_mul_pd(c, xs), _mm_mul_pd(s, ys))), _mm_set1_pd(p.x));
  wy = _mm_add_pd(_mm_mul_pd(scale, _mm_add_pd(_mm_mul_pd(s, xs), _mm_mul_pd(c, ys))), _mm_set1_pd(p.y));
}

// Lanes, of those set in `lanes`, whose edge from (xa, ya) to (xb, yb)
// counts. POINTINPOLYGON's edge
// runs from j = a to i = b: it counts when one end is below the point's
// height and the other at or above it, and (xa - xb) * t + xb < px for
// t = (py - yb) / (ya - yb). INPOLY's runs from a to b: ends ordered by
// height (swapped only when the first is higher), an inclusive height range
// with an end right of the point, vertical edges counted, horizontal ones
// not, and the others when (py - y1) / m + x1 > px for
// m = (y2 - y1) / (x2 - x1).
template <bool kInPoly>
inline __m128d countedLanes(__m128d xa, __m128d ya, __m128d xb, __m128d yb, __m128d px, __m128d py,
                            __m128d lanes) {
  const __m128d one = _mm_set1_pd(1.0);
  if constexpr (kInPoly) {
    // Sure lanes by the side test (sideOfPoint, edge_rules.h), which needs
    // neither the order of the ends nor an end right of the point; a slope
    // too steep or too flat for it (|dy| or |dx| over 2^500 times the other)
    // and the few edges within a few roundings of the point take the rule.
    // A vertical edge in the height range counts when its x is right of the
    // point, and a sure side says just that (d is (xa - px) * dy), so it is
    // taken as sure too.
    //
    // The height range from the lower and the higher end: MINPD and MAXPD
    // give their second operand when either is NaN, so a NaN end makes
    // either the lower (yb) or the higher (ya) NaN, and the range fails, as
    // the rule's comparisons do.
    const __m128d heights = _mm_and_pd(_mm_cmple_pd(_mm_min_pd(ya, yb), py), _mm_cmple_pd(py, _mm_max_pd(yb, ya)));
    const __m128d vertical = _mm_cmpeq_pd(xa, xb);
    const __m128d dx = _mm_sub_pd(xb, xa), dy = _mm_sub_pd(yb, ya);
    const __m128d signBit = _mm_set1_pd(-0.0), floor = _mm_set1_pd(kSideBoundFloor);
    const __m128d a = _mm_sub_pd(xa, px);
    const __m128d d = _mm_add_pd(_mm_mul_pd(a, dy), _mm_mul_pd(_mm_sub_pd(py, ya), dx));
    const __m128d toward = _mm_xor_pd(d, _mm_and_pd(signBit, dy));
    const __m128d absDx = _mm_andnot_pd(signBit, dx), absDy = _mm_andnot_pd(signBit, dy);
    const __m128d spread = _mm_add_pd(_mm_add_pd(_mm_andnot_pd(signBit, a), absDx),
                                      _mm_add_pd(_mm_andnot_pd(signBit, xa), floor));
    const __m128d bound =
        _mm_add_pd(_mm_mul_pd(spread, _mm_mul_pd(_mm_set1_pd(kSideBoundScale), absDy)), floor);
    const __m128d right = _mm_cmpgt_pd(toward, bound);
    const __m128d left = _mm_cmplt_pd(toward, _mm_xor_pd(bound, signBit));
    const __m128d range = _mm_set1_pd(kSlopeRatio);
    const __m128d sideTaken = _mm_or_pd(vertical, _mm_and_pd(_mm_cmple_pd(absDy, _mm_mul_pd(range, absDx)),
                                                             _mm_cmple_pd(absDx, _mm_mul_pd(range, absDy))));
    const __m128d counted = _mm_and_pd(_mm_and_pd(heights, sideTaken), right);
    const __m128d unsure = _mm_and_pd(lanes, _mm_andnot_pd(_mm_and_pd(sideTaken, _mm_or_pd(left, right)), heights));
    if (_mm_movemask_pd(unsure) == 0) [[likely]] return _mm_and_pd(lanes, counted);
    // The rule as it stands for the unsure lanes: vertical ones (and
    // zero-length ones) count when right of the point, horizontal ones never,
    // the others divide; the lanes that do not divide divide 1 by 1 and 0 by
    // that.
    const __m128d swap = _mm_cmpgt_pd(ya, yb);
    const __m128d x1 = pick2(swap, xb, xa), y1 = pick2(swap, yb, ya);
    const __m128d x2 = pick2(swap, xa, xb), y2 = pick2(swap, ya, yb);
    const __m128d upright = _mm_and_pd(_mm_and_pd(unsure, vertical), _mm_cmpgt_pd(xa, px));
    const __m128d divides = _mm_and_pd(_mm_andnot_pd(_mm_or_pd(vertical, _mm_cmpeq_pd(y1, y2)), unsure),
                                       _mm_or_pd(_mm_cmpgt_pd(x1, px), _mm_cmpgt_pd(x2, px)));
    const __m128d m = _mm_div_pd(pick2(divides, _mm_sub_pd(y2, y1), one), pick2(divides, _mm_sub_pd(x2, x1), one));
    const __m128d x = _mm_add_pd(_mm_div_pd(_mm_and_pd(divides, _mm_sub_pd(py, y1)), m), x1);
    return _mm_and_pd(lanes, _mm_or_pd(_mm_or_pd(counted, upright), _mm_and_pd(divides, _mm_cmpgt_pd(x, px))));
  } else {
    const __m128d crosses = _mm_or_pd(_mm_and_pd(_mm_cmplt_pd(yb, py), _mm_cmpge_pd(ya, py)),
                                      _mm_and_pd(_mm_cmplt_pd(ya, py), _mm_cmpge_pd(yb, py)));
    const __m128d t = _mm_div_pd(_mm_sub_pd(py, yb), pick2(crosses, _mm_sub_pd(ya, yb), one));
    const __m128d x = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(xa, xb), t), xb);
    return _mm_and_pd(lanes, _mm_and_pd(crosses, _mm_cmplt_pd(x, px)));
  }
}

// The count of the candidate edges (bit k of candidates: the edge from
// vertex base + k - 1, or for base + k = 0 the last vertex, to vertex
// base + k), two a step. The first two are decided whether they exist or
// not (a missing one takes edge base + 0 and is not counted), so a shape
// whose point heights meet two edges or none, as a convex one's do, runs
// one step with no branch on how many there were; a loop over the
// candidates would mispredict its exit about every other point.
template <bool kInPoly>
inline int countCandidateEdges(uint64_t candidates, int base, const Vertex* v, int n, const Placement& p,
                               double px, double py) {
  const __m128d vpx = _mm_set1_pd(px), vpy = _mm_set1_pd(py);
  __m128i count = _mm_setzero_si128();
  do {
    const int64_t has1 = candidates != 0;
    const int i1 = base + (std::countr_zero(candidates) & 63);
    candidates &= candidates - 1;
    const int64_t has2 = candidates != 0;
    const int i2 = base + (std::countr_zero(candidates) & 63);
    candidates &= candidates - 1;
    const int j1 = i1 == 0 ? n - 1 : i1 - 1, j2 = i2 == 0 ? n - 1 : i2 - 1;
    __m128d xa, ya, xb, yb;
    place2(_mm_loadu_pd(&v[j1].x), _mm_loadu_pd(&v[j2].x), p, xa, ya);
    place2(_mm_loadu_pd(&v[i1].x), _mm_loadu_pd(&v[i2].x), p, xb, yb);
    const __m128d lanes = _mm_castsi128_pd(_mm_set_epi64x(-has2, -has1));
    count = _mm_sub_epi64(count, _mm_castpd_si128(countedLanes<kInPoly>(xa, ya, xb, yb, vpx, vpy, lanes)));
  } while (candidates != 0);
  return _mm_cvtsi128_si32(count) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(count, count));
}

}  // namespace kestrum::detail

#endif
