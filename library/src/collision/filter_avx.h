// The AVX filter kernels' exact side masks, shared by the filter table and
// the AVX point tests (small_ring_avx.cpp), which inline them.
#pragma once

#include <cstdint>

#include "collision/filter_kernels.h"
#include "collision/x86_kernels.h"
#include "kestrum/kestrum.h"
#include "shapes/placement.h"

#ifdef KESTRUM_X86_KERNELS

namespace kestrum::detail {

// Rotated heights of four vertices: each vertex's (x, y) pair is multiplied
// by (s, c) and the two products added, the pairs of v[0], v[2] in one
// register and those of v[1], v[3] in the other, so that the in-lane
// horizontal add yields (ry0, ry1, ry2, ry3) in order. Each lane computes
// s*vx + c*vy: the scalar expression, rounded the same way.
__attribute__((target("avx"))) inline __m256d rotatedHeights4(const Vertex* v, __m256d sc) {
  const __m256d v02 =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&v[0].x)), _mm_loadu_pd(&v[2].x), 1);
  const __m256d v13 =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&v[1].x)), _mm_loadu_pd(&v[3].x), 1);
  return _mm256_hadd_pd(_mm256_mul_pd(v02, sc), _mm256_mul_pd(v13, sc));
}

// World heights of four vertices: scale*ry + y on top of the above.
__attribute__((target("avx"))) inline __m256d worldHeights4(const Vertex* v, __m256d sc, __m256d scale,
                                                            __m256d originY) {
  return _mm256_add_pd(_mm256_mul_pd(scale, rotatedHeights4(v, sc)), originY);
}

// Ordered, quiet comparisons: NaN is neither low nor high, as with the
// scalar operators, and raises no flag.
template <bool kInclusive>
__attribute__((target("avx"))) inline void sides4(__m256d y, __m256d py, int shift, uint64_t& low,
                                                  uint64_t& high) {
  constexpr int kLow = kInclusive ? _CMP_LE_OQ : _CMP_LT_OQ;
  const unsigned l = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(y, py, kLow)));
  const unsigned h = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(y, py, _CMP_GE_OQ)));
  low |= static_cast<uint64_t>(l) << shift;
  high |= static_cast<uint64_t>(h) << shift;
}

template <bool kInclusive>
[[gnu::always_inline]] __attribute__((target("avx"))) inline SideMasks shapeMasksAvx(const Vertex* v, int len,
                                                                                     const Placement& p,
                                                                                     double py) {
  const __m256d sc = _mm256_setr_pd(p.s, p.c, p.s, p.c);
  const __m256d scale = _mm256_set1_pd(p.scale);
  const __m256d originY = _mm256_set1_pd(p.y);
  const __m256d height = _mm256_set1_pd(py);
  uint64_t low = 0, high = 0;
  int k = 0;
  // Two groups of four per step: independent work for the out-of-order core.
  for (; k + 8 <= len; k += 8) {
    const __m256d ya = worldHeights4(v + k, sc, scale, originY);
    const __m256d yb = worldHeights4(v + k + 4, sc, scale, originY);
    sides4<kInclusive>(ya, height, k, low, high);
    sides4<kInclusive>(yb, height, k + 4, low, high);
  }
  for (; k + 4 <= len; k += 4) {
    sides4<kInclusive>(worldHeights4(v + k, sc, scale, originY), height, k, low, high);
  }
  for (; k < len; ++k) {
    const double y = worldY(p, v[k]);
    low |= static_cast<uint64_t>(isLow<kInclusive>(y, py)) << k;
    high |= static_cast<uint64_t>(y >= py) << k;
  }
  return {low, high};
}

}  // namespace kestrum::detail

#endif  // KESTRUM_X86_KERNELS
