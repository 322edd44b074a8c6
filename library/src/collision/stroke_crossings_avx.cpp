// The crossing count of SHAPESOVERLAP's even-odd test four edges at a time
// in AVX lanes: the same filter per edge as the plain loop (shape_overlap.cpp,
// enclosed), with the exact predicate for the rare edge that spans the
// point's height while the filter is unsure, so the count is the same.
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

}  // namespace kestrum::detail

#endif  // KESTRUM_X86_KERNELS
