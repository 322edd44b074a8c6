// SHAPESOVERLAP's loops over a placed shape in AVX lanes, four vertices or
// edges at a time: the box of the vertices, and the crossing count of the
// even-odd test (the same filter per edge as the plain loop in
// shape_overlap.cpp, enclosed, with the exact predicate for the rare edge
// that spans the point's height while the filter is unsure, so the count
// is the same).
#include <algorithm>
#include <bit>

#include "collision/shape_overlap.h"
#include "geometry/exact_predicates.h"

#ifdef KESTRUM_X86_KERNELS

namespace kestrum::detail {

__attribute__((target("avx"))) int crossingsRightAvx(const double* xs, const double* ys, int32_t first, int32_t last,
                                                     double px, double py) {
  constexpr double kEpsilon = 1.1102230246251565e-16;
  constexpr double kFilterBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
  const __m256d vpx = _mm256_set1_pd(px), vpy = _mm256_set1_pd(py);
  const __m256d signBit = _mm256_set1_pd(-0.0), factor = _mm256_set1_pd(kFilterBound);
  const __m256d floor = _mm256_set1_pd(0x1p-1070);
  int crossings = 0;
  int32_t k = first + 1;
  for (; k + 3 <= last; k += 4) {
    // Edges k .. k + 3, each from vertex j - 1 (a) to vertex j (b).
    const __m256d ax = _mm256_loadu_pd(xs + k - 1), ay = _mm256_loadu_pd(ys + k - 1);
    const __m256d bx = _mm256_loadu_pd(xs + k), by = _mm256_loadu_pd(ys + k);
    const __m256d spans = _mm256_xor_pd(_mm256_cmp_pd(ay, vpy, _CMP_GT_OQ), _mm256_cmp_pd(by, vpy, _CMP_GT_OQ));
    const __m256d left = _mm256_mul_pd(_mm256_sub_pd(ax, vpx), _mm256_sub_pd(by, vpy));
    const __m256d right = _mm256_mul_pd(_mm256_sub_pd(ay, vpy), _mm256_sub_pd(bx, vpx));
    const __m256d det = _mm256_sub_pd(left, right);
    const __m256d bound = _mm256_add_pd(
        _mm256_mul_pd(factor, _mm256_add_pd(_mm256_andnot_pd(signBit, left), _mm256_andnot_pd(signBit, right))), floor);
    const int positive = _mm256_movemask_pd(_mm256_cmp_pd(det, bound, _CMP_GT_OQ));
    const int negative = _mm256_movemask_pd(_mm256_cmp_pd(det, _mm256_xor_pd(bound, signBit), _CMP_LT_OQ));
    const int upwards = _mm256_movemask_pd(_mm256_cmp_pd(by, ay, _CMP_GT_OQ));
    const int spanning = _mm256_movemask_pd(spans);
    crossings += std::popcount(static_cast<unsigned>(spanning & ((positive & upwards) | (negative & ~upwards))));
    for (unsigned unsure = static_cast<unsigned>(spanning & ~(positive | negative)); unsure != 0;
         unsure &= unsure - 1) {
      const int32_t j = k + std::countr_zero(unsure);
      const int o = geometry::orient2d(xs[j - 1], ys[j - 1], xs[j], ys[j], px, py);
      crossings += static_cast<int>(o * (ys[j] > ys[j - 1] ? 1 : -1) > 0);
    }
  }
  for (; k <= last; ++k) {
    const double ax = xs[k - 1], ay = ys[k - 1], bx = xs[k], by = ys[k];
    const bool spans = (ay > py) != (by > py);
    int o = sureOrient(ax, ay, bx, by, px, py);
    if (o == 0 && spans) o = geometry::orient2d(ax, ay, bx, by, px, py);
    crossings += static_cast<int>(spans) & static_cast<int>(o * (by > ay ? 1 : -1) > 0);
  }
  return crossings;
}

namespace {

// The least and the greatest of a register's four lanes: halves, then pairs.
__attribute__((target("avx"))) inline double leastLane(__m256d v) {
  const __m128d h = _mm_min_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
  return _mm_cvtsd_f64(_mm_min_sd(h, _mm_unpackhi_pd(h, h)));
}
__attribute__((target("avx"))) inline double greatestLane(__m256d v) {
  const __m128d h = _mm_max_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
  return _mm_cvtsd_f64(_mm_max_sd(h, _mm_unpackhi_pd(h, h)));
}

}  // namespace

__attribute__((target("avx"))) void boxAvx(const double* xs, const double* ys, int32_t n, double& minX, double& maxX,
                                           double& minY, double& maxY) {
  __m256d lowX = _mm256_set1_pd(xs[0]), highX = lowX, lowY = _mm256_set1_pd(ys[0]), highY = lowY;
  // The last few as the last four (some seen twice, which moves no bound).
  for (int32_t k = 0; k < n; k += 4) {
    const int32_t at = k + 4 <= n ? k : n - 4;
    const __m256d x = _mm256_loadu_pd(xs + at), y = _mm256_loadu_pd(ys + at);
    lowX = _mm256_min_pd(x, lowX), highX = _mm256_max_pd(x, highX);
    lowY = _mm256_min_pd(y, lowY), highY = _mm256_max_pd(y, highY);
  }
  minX = leastLane(lowX), maxX = greatestLane(highX), minY = leastLane(lowY), maxY = greatestLane(highY);
}

__attribute__((target("avx"))) size_t collectStrokeAvx(const double* xs, const double* ys, int32_t n, double minX,
                                                       double maxX, double minY, double maxY, Piece* out) {
  const __m256d vMinX = _mm256_set1_pd(minX), vMaxX = _mm256_set1_pd(maxX);
  const __m256d vMinY = _mm256_set1_pd(minY), vMaxY = _mm256_set1_pd(maxY);
  size_t kept = 0;
  int32_t k = 1;
  for (; k + 4 <= n; k += 4) {
    // Segments k .. k + 3: from (ax, ay) to (bx, by). min(b, a) and
    // max(b, a) pick as std::min(a, b) and std::max(a, b) do, also between
    // zeros of either sign.
    const __m256d ax = _mm256_loadu_pd(xs + k - 1), bx = _mm256_loadu_pd(xs + k);
    const __m256d ay = _mm256_loadu_pd(ys + k - 1), by = _mm256_loadu_pd(ys + k);
    alignas(32) double x0[4], x1[4], y0[4], y1[4];
    const __m256d lowX = _mm256_min_pd(bx, ax), highX = _mm256_max_pd(bx, ax);
    const __m256d lowY = _mm256_min_pd(by, ay), highY = _mm256_max_pd(by, ay);
    _mm256_store_pd(x0, lowX), _mm256_store_pd(x1, highX), _mm256_store_pd(y0, lowY), _mm256_store_pd(y1, highY);
    const __m256d reaches = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(lowX, vMaxX, _CMP_LE_OQ), _mm256_cmp_pd(highX, vMinX, _CMP_GE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(lowY, vMaxY, _CMP_LE_OQ), _mm256_cmp_pd(highY, vMinY, _CMP_GE_OQ)));
    // Every lane written, kept or not by where the next goes (whether a
    // segment reaches into the box is as good as random along an outline).
    const unsigned keep = static_cast<unsigned>(_mm256_movemask_pd(reaches));
    for (int j = 0; j < 4; ++j) {
      out[kept] = {x0[j], x1[j], y0[j], y1[j], k + j};
      kept += keep >> j & 1;
    }
  }
  for (; k < n; ++k) {
    const double x0 = std::min(xs[k - 1], xs[k]), x1 = std::max(xs[k - 1], xs[k]);
    const double y0 = std::min(ys[k - 1], ys[k]), y1 = std::max(ys[k - 1], ys[k]);
    out[kept] = {x0, x1, y0, y1, k};
    kept += static_cast<size_t>((x0 <= maxX) & (x1 >= minX) & (y0 <= maxY) & (y1 >= minY));
  }
  return kept;
}

}  // namespace kestrum::detail

#endif  // KESTRUM_X86_KERNELS
