// RAYCAST on a small single-stroke shape in AVX-512 lanes: the shape's
// vertices placed eight at once, their sides of the ray's line filtered,
// and every segment's test and fraction computed in the lanes, so that a
// ray costs no loop over candidates and no branch on which segments they
// are. Lane l holds vertex l and the segment ending there (from vertex
// l - 1); for a closed ring of nine vertices, whose ninth repeats the
// first, lane 0 stands for segment 8 (from vertex 7 back to vertex 0's
// world position, which is the ninth's to the bit: the same stored numbers
// through the same arithmetic).
//
// Each step repeats the general search's arithmetic operation for
// operation (ray_cast.cpp): the same placement, the same filters, the same
// fraction; where the general search would take a rare path (an unsure
// filter on a segment's test, a segment on the ray's line, parallel
// directions), the lanes leave the ray to it.
#include "collision/ray_lanes.h"

#include <bit>
#include <cstring>

#include "collision/shape_overlap.h"
#include "collision/vertex_lanes.h"
#include "geometry/exact_predicates.h"

#ifdef KESTRUM_X86_KERNELS

namespace kestrum::detail {

namespace {

// sureOrient(a, b, c) in lanes (shape_overlap.h), as the masks of lanes
// surely positive and surely negative.
struct SignLanes {
  __mmask8 positive;
  __mmask8 negative;
};

__attribute__((target("avx512f,avx512dq"))) inline SignLanes sureOrient8(__m512d ax, __m512d ay, __m512d bx,
                                                                        __m512d by, __m512d cx, __m512d cy) {
  constexpr double kEpsilon = 1.1102230246251565e-16;
  constexpr double kFilterBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
  const __m512d left = _mm512_mul_pd(_mm512_sub_pd(ax, cx), _mm512_sub_pd(by, cy));
  const __m512d right = _mm512_mul_pd(_mm512_sub_pd(ay, cy), _mm512_sub_pd(bx, cx));
  const __m512d det = _mm512_sub_pd(left, right);
  const __m512d bound = _mm512_add_pd(
      _mm512_mul_pd(_mm512_set1_pd(kFilterBound), _mm512_add_pd(_mm512_abs_pd(left), _mm512_abs_pd(right))),
      _mm512_set1_pd(0x1p-1070));
  return {_mm512_cmp_pd_mask(det, bound, _CMP_GT_OQ),
          _mm512_cmp_pd_mask(det, _mm512_xor_pd(bound, _mm512_set1_pd(-0.0)), _CMP_LT_OQ)};
}

// Vertices' sides of the ray's line as bits (bit k for lane k).
struct SideBits {
  unsigned left;
  unsigned right;
};

// The filter's left and right masks completed by the exact predicate for
// the unsure lanes; out of line, as it is rare and needs memory.
[[gnu::noinline, gnu::cold]] __attribute__((target("avx512f,avx512dq"))) SideBits exactSidesOfRay(
    __m512d x, __m512d y, const Ray& r, unsigned left, unsigned right, unsigned unsure) {
  alignas(64) double xs[8], ys[8];
  _mm512_store_pd(xs, x);
  _mm512_store_pd(ys, y);
  for (; unsure != 0; unsure &= unsure - 1) {
    const int k = std::countr_zero(unsure);
    const int side = geometry::orient2d(r.fx, r.fy, r.tx, r.ty, xs[k], ys[k]);
    left |= static_cast<unsigned>(side > 0) << k;
    right |= static_cast<unsigned>(side < 0) << k;
  }
  return {left, right};
}

// The first hit among the met lanes: its fraction and lane.
struct FirstLane {
  double fraction;
  int lane;
};

// The smallest fraction of the met lanes (clamped, so never NaN) and its
// lane; among equal fractions the lowest segment number, where lane 0 of a
// ring (wrapped) is the last segment. A ray meets a convex shape's outline
// at most twice, so one or two met lanes are compared directly, which is
// fewer steps after the fractions than a minimum over all eight lanes;
// more go that longer way.
__attribute__((target("avx512f,avx512dq"))) inline FirstLane firstOfMet(__m512d fractions, __mmask8 met,
                                                                       bool wrapped) {
  const unsigned bits = _cvtmask8_u32(met);
  if (std::popcount(bits) <= 2) [[likely]] {
    // The met lanes' fractions in lanes 0 and 1, infinity after them.
    // (The masked extraction, as the plain cast trips GCC's
    // uninitialized-value warning.)
    const __m128d packed =
        _mm512_maskz_extractf64x2_pd(0x3, _mm512_mask_compress_pd(_mm512_set1_pd(INFINITY), met, fractions), 0);
    const __m128d second = _mm_unpackhi_pd(packed, packed);
    // Lane numbers from bits with a bit above the lanes set, so that the
    // count of trailing zeros needs no test for zero (the second of a
    // single met lane is 8; its fraction, infinity, is never taken).
    const int l0 = std::countr_zero(bits | 0x100u), l1 = std::countr_zero((bits & (bits - 1)) | 0x100u);
    // Which one comes first is as good as random: chosen by comparisons
    // into masks, not branches. Equal fractions go to l1 only when l0 is a
    // ring's lane 0.
    const unsigned below = _mm_cmp_sd_mask(second, packed, _CMP_LT_OQ);
    const unsigned equal = _mm_cmp_sd_mask(second, packed, _CMP_EQ_OQ);
    const unsigned takeSecond = (below | (equal & static_cast<unsigned>(wrapped && l0 == 0))) & 1u;
    const int lane = l0 ^ ((l0 ^ l1) & -static_cast<int>(takeSecond));
    return {_mm_cvtsd_f64(_mm_min_sd(second, packed)), lane};
  }
  // The smallest in every lane, by halves, quarters and pairs (the masked
  // form of the minimum, as the plain one trips GCC's uninitialized-value
  // warning).
  const __m512d candidates = _mm512_mask_blend_pd(met, _mm512_set1_pd(INFINITY), fractions);
  const __m512i halves = _mm512_setr_epi64(4, 5, 6, 7, 0, 1, 2, 3);
  const __m512i quarters = _mm512_setr_epi64(2, 3, 0, 1, 6, 7, 4, 5);
  const __m512i pairs = _mm512_setr_epi64(1, 0, 3, 2, 5, 4, 7, 6);
  __m512d least = _mm512_maskz_min_pd(0xFF, candidates, _mm512_permutex2var_pd(candidates, halves, candidates));
  least = _mm512_maskz_min_pd(0xFF, least, _mm512_permutex2var_pd(least, quarters, least));
  least = _mm512_maskz_min_pd(0xFF, least, _mm512_permutex2var_pd(least, pairs, least));
  const double first = _mm512_cvtsd_f64(least);
  const unsigned at = bits & _mm512_cmp_pd_mask(candidates, _mm512_set1_pd(first), _CMP_EQ_OQ);
  return {first, std::countr_zero(wrapped && (at & 0xFE) != 0 ? at & 0xFE : at)};
}

}  // namespace

__attribute__((target("avx512f,avx512dq"))) LaneAnswer castSingleStrokeAvx512(const Vertex* v, int32_t n,
                                                                             const Placement& p, const Ray& r,
                                                                             double best, RayHit& hit) {
  static_assert(sizeof(Vertex) == 3 * sizeof(double), "a vertex is x, y and one double's worth of colour and flag");
  // Nine vertices only as a closed ring whose last repeats the first's
  // stored coordinates bit for bit (then so do their world positions).
  const bool wrapped = n == 9;
  if (wrapped) {
    if (std::bit_cast<uint64_t>(v[8].x) != std::bit_cast<uint64_t>(v[0].x) ||
        std::bit_cast<uint64_t>(v[8].y) != std::bit_cast<uint64_t>(v[0].y) || v[8].penUp != 0) {
      return LaneAnswer::kUndecided;
    }
  } else if (n < 2 || n > 8) {
    return LaneAnswer::kUndecided;
  }
  const int lanes = wrapped ? 8 : n;
  const __mmask8 used = static_cast<__mmask8>(lanes == 8 ? 0xFF : (1u << lanes) - 1u);

  // The 24-byte records of the vertices (nothing beyond the array read),
  // then x (double 3j), y (3j + 1) and the double holding colour and pen-up
  // flag (3j + 2) of vertex j in lane j; indices 8..15 pick from the second
  // operand.
  __m512d d0, d1, d2;
  loadVertexRecords8(v, lanes, d0, d1, d2);
  const __m512d x01 = _mm512_permutex2var_pd(d0, _mm512_setr_epi64(0, 3, 6, 9, 12, 15, 0, 0), d1);
  const __m512d px = _mm512_permutex2var_pd(x01, _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 10, 13), d2);
  const __m512d y01 = _mm512_permutex2var_pd(d0, _mm512_setr_epi64(1, 4, 7, 10, 13, 0, 0, 0), d1);
  const __m512d py = _mm512_permutex2var_pd(y01, _mm512_setr_epi64(0, 1, 2, 3, 4, 8, 11, 14), d2);
  const __m512d f01 = _mm512_permutex2var_pd(d0, _mm512_setr_epi64(2, 5, 8, 11, 14, 0, 0, 0), d1);
  const __m512d flags = _mm512_permutex2var_pd(f01, _mm512_setr_epi64(0, 1, 2, 3, 4, 9, 12, 15), d2);
  // The pen-up flag is the upper half of the third double: one stroke
  // means none set after vertex 0.
  const __mmask8 penUp = _mm512_test_epi64_mask(_mm512_castpd_si512(flags), _mm512_set1_epi64(~0xFFFFFFFFll));
  if ((penUp & used & 0xFE) != 0) return LaneAnswer::kUndecided;

  // Placed as toWorld places them.
  const __m512d c = _mm512_set1_pd(p.c), s = _mm512_set1_pd(p.s), scale = _mm512_set1_pd(p.scale);
  const __m512d rx = _mm512_sub_pd(_mm512_mul_pd(c, px), _mm512_mul_pd(s, py));
  const __m512d ry = _mm512_add_pd(_mm512_mul_pd(s, px), _mm512_mul_pd(c, py));
  const __m512d x = _mm512_add_pd(_mm512_mul_pd(scale, rx), _mm512_set1_pd(p.x));
  const __m512d y = _mm512_add_pd(_mm512_mul_pd(scale, ry), _mm512_set1_pd(p.y));
  // x - x is 0 for a finite x, NaN otherwise.
  const __m512d finiteTest = _mm512_add_pd(_mm512_sub_pd(x, x), _mm512_sub_pd(y, y));
  if (_mm512_mask_cmp_pd_mask(used, finiteTest, _mm512_setzero_pd(), _CMP_NEQ_UQ) != 0) return LaneAnswer::kNone;

  // Each vertex's side of the ray's line, by the general search's filter;
  // the exact predicate for the rare unsure one.
  const __m512d fx = _mm512_set1_pd(r.fx), fy = _mm512_set1_pd(r.fy);
  const __m512d tx = _mm512_set1_pd(r.tx), ty = _mm512_set1_pd(r.ty);
  const __m512d dx = _mm512_set1_pd(r.dx), dy = _mm512_set1_pd(r.dy);
  const __m512d along = _mm512_mul_pd(dx, _mm512_sub_pd(y, fy)), across = _mm512_mul_pd(dy, _mm512_sub_pd(x, fx));
  const __m512d det = _mm512_sub_pd(along, across);
  const __m512d bound = _mm512_add_pd(
      _mm512_mul_pd(_mm512_set1_pd(kRaySideBound), _mm512_add_pd(_mm512_abs_pd(along), _mm512_abs_pd(across))),
      _mm512_set1_pd(kRaySideFloor));
  unsigned left = _mm512_mask_cmp_pd_mask(used, det, bound, _CMP_GT_OQ);
  unsigned right = _mm512_mask_cmp_pd_mask(used, det, _mm512_xor_pd(bound, _mm512_set1_pd(-0.0)), _CMP_LT_OQ);
  if (const unsigned unsure = used & ~(left | right); unsure != 0) [[unlikely]] {
    const SideBits exact = exactSidesOfRay(x, y, r, left, right, unsure);
    left = exact.left, right = exact.right;
  }
  const unsigned on = used & ~(left | right);

  // Bit l of the shifted masks: the side of the segment's first vertex
  // (lane l - 1; for lane 0 of a ring, lane 7). Lane 0 of an open stroke
  // is no segment.
  const unsigned wrap = wrapped ? 7 : 8;  // a shift by 8 brings nothing into an 8-bit mask
  const unsigned prevLeft = ((left << 1) | (left >> wrap)) & 0xFF, prevRight = ((right << 1) | (right >> wrap)) & 0xFF;
  const unsigned prevOn = ((on << 1) | (on >> wrap)) & 0xFF;
  const unsigned segments = wrapped ? 0xFFu : used & 0xFEu;
  const unsigned candidates = segments & ~((left & prevLeft) | (right & prevRight));
  if ((candidates & on & prevOn) != 0) return LaneAnswer::kUndecided;  // a segment on the ray's line

  // The segments' first vertices: lane l - 1, lane 7 for lane 0.
  const __m512i previous = _mm512_setr_epi64(7, 0, 1, 2, 3, 4, 5, 6);
  const __m512d ax = _mm512_permutex2var_pd(x, previous, x), ay = _mm512_permutex2var_pd(y, previous, y);
  const __mmask8 tested = static_cast<__mmask8>(candidates);
  const SignLanes fromSide = sureOrient8(ax, ay, x, y, fx, fy);
  const SignLanes toSide = sureOrient8(ax, ay, x, y, tx, ty);
  // The fraction where the lines cross: fractionAt's
  // cross(a - from, b - a) / cross(to - from, b - a).
  const __m512d ex = _mm512_sub_pd(x, ax), ey = _mm512_sub_pd(y, ay);
  const __m512d directions = _mm512_sub_pd(_mm512_mul_pd(dx, ey), _mm512_mul_pd(dy, ex));
  const __mmask8 sure = fromSide.positive | fromSide.negative;
  const __mmask8 sureTo = toSide.positive | toSide.negative;
  if ((tested & ~(sure & sureTo)) != 0) return LaneAnswer::kUndecided;
  // Met when the ray's ends lie on opposite sides of the segment's line;
  // a met segment whose rounded cross product of directions vanished takes
  // the general search's other way to its fraction.
  const __mmask8 met = tested & ((fromSide.positive & toSide.negative) | (fromSide.negative & toSide.positive));
  // Whether the ray meets the shape is as good as random from ray to ray,
  // so it is asked once, as early as it is known, rather than once for the
  // line and again for the ray.
  if (met == 0) return LaneAnswer::kNone;
  if (_mm512_mask_cmp_pd_mask(met, directions, _mm512_setzero_pd(), _CMP_EQ_OQ) != 0) return LaneAnswer::kUndecided;
  // Fractions, square roots and divisions in every lane, whether met or
  // not: they then wait only for the placed vertices and run beside the
  // tests above instead of after them. Only met lanes are read.
  const __m512d numerator =
      _mm512_sub_pd(_mm512_mul_pd(_mm512_sub_pd(ax, fx), ey), _mm512_mul_pd(_mm512_sub_pd(ay, fy), ex));
  const __m512d t = _mm512_div_pd(numerator, directions);
  // Every met segment's unit normal on the side of the ray's start, by
  // normalOf's arithmetic (such a segment has two distinct ends, and the
  // start lies off its line). (The square root's masked form with every
  // lane, as the plain one trips GCC's uninitialized-value warning.)
  const __m512d signBit = _mm512_set1_pd(-0.0);
  const __m512d length = _mm512_maskz_sqrt_pd(0xFF, _mm512_add_pd(_mm512_mul_pd(ex, ex), _mm512_mul_pd(ey, ey)));
  const __m512d flip = _mm512_maskz_mov_pd(fromSide.negative, signBit);
  const __m512d normalX = _mm512_xor_pd(_mm512_div_pd(_mm512_xor_pd(ey, signBit), length), flip);
  const __m512d normalY = _mm512_xor_pd(_mm512_div_pd(ex, length), flip);
  // clampFraction: into [0, 1], NaN as 0.
  const __mmask8 belowOne = _mm512_cmp_pd_mask(t, _mm512_set1_pd(1.0), _CMP_LT_OQ);
  const __m512d clamped = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(t, _mm512_setzero_pd(), _CMP_GT_OQ),
                                              _mm512_mask_blend_pd(belowOne, _mm512_set1_pd(1.0), t));
  const FirstLane chosen = firstOfMet(clamped, met, wrapped);
  if (!(chosen.fraction < best)) return LaneAnswer::kNone;
  const double first = chosen.fraction;
  const int lane = chosen.lane;
  const __m512i pick = _mm512_set1_epi64(lane);
  hit.fraction = first;
  hit.x = r.fx + first * r.dx;
  hit.y = r.fy + first * r.dy;
  hit.segment = lane == 0 ? 8 : lane;
  hit.normalX = _mm512_cvtsd_f64(_mm512_permutex2var_pd(normalX, pick, normalX));
  hit.normalY = _mm512_cvtsd_f64(_mm512_permutex2var_pd(normalY, pick, normalY));
  return LaneAnswer::kHit;
}

}  // namespace kestrum::detail

#endif  // KESTRUM_X86_KERNELS
