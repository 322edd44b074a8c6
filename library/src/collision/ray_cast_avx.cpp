// RAYCAST on a small single-stroke shape in AVX lanes, for processors
// without AVX-512: the AVX-512 kernel's way (ray_cast_avx512.cpp) in two
// groups of four lanes, lanes 0-3 for vertices 0-3 and lanes 4-7 for
// vertices 4-7. Lane l holds vertex l and the segment ending there (from
// vertex l - 1); for a closed ring of nine vertices lane 0 stands for
// segment 8 (from vertex 7 back to vertex 0's world position, which is the
// ninth's to the bit).
//
// Each step repeats the general search's arithmetic operation for
// operation (ray_cast.cpp), so the answers are the same bits; where the
// general search would take a rare path (an unsure filter on a segment's
// test, a segment on the ray's line, parallel directions), the lanes leave
// the ray to it.
#include "collision/ray_lanes.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "geometry/exact_predicates.h"

#ifdef KESTRUM_X86_KERNELS

namespace kestrum::detail {

namespace {

// Eight lanes as two AVX registers.
struct Lanes {
  __m256d lo;  // lanes 0-3
  __m256d hi;  // lanes 4-7
};

// The eight bits of a comparison's two halves.
__attribute__((target("avx"))) inline unsigned bitsOf(__m256d lo, __m256d hi) {
  return static_cast<unsigned>(_mm256_movemask_pd(lo)) | static_cast<unsigned>(_mm256_movemask_pd(hi)) << 4;
}

// x and y of four vertex records in lanes order (as placeSidesAvx reads
// them): (x0, y0, x2, y2) and (x1, y1, x3, y3), then unpacked.
__attribute__((target("avx"))) inline void loadFour(const double* group, std::ptrdiff_t stride, __m256d& px,
                                                    __m256d& py) {
  const __m256d even =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(group)), _mm_loadu_pd(group + 2 * stride), 1);
  const __m256d odd =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(group + stride)), _mm_loadu_pd(group + 3 * stride), 1);
  px = _mm256_unpacklo_pd(even, odd);
  py = _mm256_unpackhi_pd(even, odd);
}

// The stored x and y of vertices [first, first + 4) in lanes, the ones at
// or past count from a copy padded with zeros (nothing beyond the array is
// read).
__attribute__((target("avx"))) inline void loadGroup(const Vertex* v, int first, int count, __m256d& px,
                                                     __m256d& py) {
  constexpr std::ptrdiff_t kStride = static_cast<std::ptrdiff_t>(sizeof(Vertex) / sizeof(double));
  if (first + 4 <= count) {
    loadFour(&v[first].x, kStride, px, py);
    return;
  }
  double tail[8] = {};
  for (int j = 0; first + j < count; ++j) tail[2 * j] = v[first + j].x, tail[2 * j + 1] = v[first + j].y;
  loadFour(tail, 2, px, py);
}

// Each lane's previous one, lane 7 coming round to lane 0: (b3, a0, a1,
// a2) and (a3, b0, b1, b2) for halves a and b.
__attribute__((target("avx"))) inline Lanes previousLanes(Lanes l) {
  const __m256d lowTurn = _mm256_permute2f128_pd(l.hi, l.lo, 0x21);   // (b2, b3, a0, a1)
  const __m256d highTurn = _mm256_permute2f128_pd(l.lo, l.hi, 0x21);  // (a2, a3, b0, b1)
  return {_mm256_shuffle_pd(lowTurn, l.lo, 0x5), _mm256_shuffle_pd(highTurn, l.hi, 0x5)};
}

// sureOrient(a, b, c) in four lanes (shape_overlap.h), as the bits of the
// lanes surely positive and surely negative.
struct SignBits {
  unsigned positive;
  unsigned negative;
};

__attribute__((target("avx"))) inline void sureOrient4(__m256d ax, __m256d ay, __m256d bx, __m256d by, __m256d cx,
                                                       __m256d cy, __m256d& positive, __m256d& negative) {
  constexpr double kEpsilon = 1.1102230246251565e-16;
  constexpr double kFilterBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d left = _mm256_mul_pd(_mm256_sub_pd(ax, cx), _mm256_sub_pd(by, cy));
  const __m256d right = _mm256_mul_pd(_mm256_sub_pd(ay, cy), _mm256_sub_pd(bx, cx));
  const __m256d det = _mm256_sub_pd(left, right);
  const __m256d size = _mm256_add_pd(_mm256_andnot_pd(signBit, left), _mm256_andnot_pd(signBit, right));
  const __m256d bound = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(kFilterBound), size), _mm256_set1_pd(0x1p-1070));
  positive = _mm256_cmp_pd(det, bound, _CMP_GT_OQ);
  negative = _mm256_cmp_pd(det, _mm256_xor_pd(bound, signBit), _CMP_LT_OQ);
}

__attribute__((target("avx"))) inline SignBits sureOrient8(Lanes ax, Lanes ay, Lanes bx, Lanes by, __m256d cx,
                                                           __m256d cy) {
  __m256d positiveLo, negativeLo, positiveHi, negativeHi;
  sureOrient4(ax.lo, ay.lo, bx.lo, by.lo, cx, cy, positiveLo, negativeLo);
  sureOrient4(ax.hi, ay.hi, bx.hi, by.hi, cx, cy, positiveHi, negativeHi);
  return {bitsOf(positiveLo, positiveHi), bitsOf(negativeLo, negativeHi)};
}

// The vertices' sides of the ray's line as bits, the exact predicate for
// the filter's unsure ones; out of line, as it is rare.
struct SideBits {
  unsigned left;
  unsigned right;
};

[[gnu::noinline, gnu::cold]] SideBits exactSidesOfRay(const double* xs, const double* ys, const Ray& r,
                                                      unsigned left, unsigned right, unsigned unsure) {
  for (; unsure != 0; unsure &= unsure - 1) {
    const int k = std::countr_zero(unsure);
    const int side = geometry::orient2d(r.fx, r.fy, r.tx, r.ty, xs[k], ys[k]);
    left |= static_cast<unsigned>(side > 0) << k;
    right |= static_cast<unsigned>(side < 0) << k;
  }
  return {left, right};
}

// clampFraction in lanes: into [0, 1], NaN as 0. GCC compiles the blend
// into a branch per lane; measured against the branch-free minimum
// (_mm256_min_pd(t, 1)), that was faster with 16 rays at a shape (34
// against 38 ns a ray: the branches are predicted, and what follows need
// not wait for the division) and slower with a new shape every ray (59
// against 56 ns).
__attribute__((target("avx"))) inline __m256d clampFractions(__m256d t) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d belowOne = _mm256_blendv_pd(one, t, _mm256_cmp_pd(t, one, _CMP_LT_OQ));
  return _mm256_and_pd(belowOne, _mm256_cmp_pd(t, _mm256_setzero_pd(), _CMP_GT_OQ));
}

}  // namespace

__attribute__((target("avx"))) LaneAnswer castSingleStrokeAvx(const Vertex* v, int32_t n, const Placement& p,
                                                              const Ray& r, double best, RayHit& hit) {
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
  const unsigned used = lanes == 8 ? 0xFFu : (1u << lanes) - 1u;
  // One stroke: no pen-up flag after vertex 0.
  int32_t penUp = 0;
  for (int k = 1; k < lanes; ++k) penUp |= v[k].penUp;
  if (penUp != 0) return LaneAnswer::kUndecided;

  // Placed as toWorld places them.
  const __m256d c = _mm256_set1_pd(p.c), s = _mm256_set1_pd(p.s), scale = _mm256_set1_pd(p.scale);
  const __m256d ox = _mm256_set1_pd(p.x), oy = _mm256_set1_pd(p.y);
  Lanes x, y;
  {
    __m256d px, py;
    loadGroup(v, 0, lanes, px, py);
    x.lo = _mm256_add_pd(_mm256_mul_pd(scale, _mm256_sub_pd(_mm256_mul_pd(c, px), _mm256_mul_pd(s, py))), ox);
    y.lo = _mm256_add_pd(_mm256_mul_pd(scale, _mm256_add_pd(_mm256_mul_pd(s, px), _mm256_mul_pd(c, py))), oy);
    loadGroup(v, 4, lanes, px, py);
    x.hi = _mm256_add_pd(_mm256_mul_pd(scale, _mm256_sub_pd(_mm256_mul_pd(c, px), _mm256_mul_pd(s, py))), ox);
    y.hi = _mm256_add_pd(_mm256_mul_pd(scale, _mm256_add_pd(_mm256_mul_pd(s, px), _mm256_mul_pd(c, py))), oy);
  }
  // x - x is 0 for a finite x, NaN otherwise; lanes past the vertices hold
  // the origin.
  {
    const __m256d lo = _mm256_add_pd(_mm256_sub_pd(x.lo, x.lo), _mm256_sub_pd(y.lo, y.lo));
    const __m256d hi = _mm256_add_pd(_mm256_sub_pd(x.hi, x.hi), _mm256_sub_pd(y.hi, y.hi));
    const __m256d zero = _mm256_setzero_pd();
    if ((bitsOf(_mm256_cmp_pd(lo, zero, _CMP_NEQ_UQ), _mm256_cmp_pd(hi, zero, _CMP_NEQ_UQ)) & used) != 0) {
      return LaneAnswer::kNone;
    }
  }

  // Each vertex's side of the ray's line, by the general search's filter;
  // the exact predicate for the rare unsure one.
  const __m256d fx = _mm256_set1_pd(r.fx), fy = _mm256_set1_pd(r.fy);
  const __m256d tx = _mm256_set1_pd(r.tx), ty = _mm256_set1_pd(r.ty);
  const __m256d dx = _mm256_set1_pd(r.dx), dy = _mm256_set1_pd(r.dy);
  const __m256d signBit = _mm256_set1_pd(-0.0);
  unsigned left, right;
  {
    const __m256d boundFactor = _mm256_set1_pd(kRaySideBound), floor = _mm256_set1_pd(kRaySideFloor);
    __m256d leftHalves[2], rightHalves[2];
    for (int h = 0; h < 2; ++h) {
      const __m256d hx = h == 0 ? x.lo : x.hi, hy = h == 0 ? y.lo : y.hi;
      const __m256d along = _mm256_mul_pd(dx, _mm256_sub_pd(hy, fy)), across = _mm256_mul_pd(dy, _mm256_sub_pd(hx, fx));
      const __m256d det = _mm256_sub_pd(along, across);
      const __m256d size = _mm256_add_pd(_mm256_andnot_pd(signBit, along), _mm256_andnot_pd(signBit, across));
      const __m256d bound = _mm256_add_pd(_mm256_mul_pd(boundFactor, size), floor);
      leftHalves[h] = _mm256_cmp_pd(det, bound, _CMP_GT_OQ);
      rightHalves[h] = _mm256_cmp_pd(det, _mm256_xor_pd(bound, signBit), _CMP_LT_OQ);
    }
    left = bitsOf(leftHalves[0], leftHalves[1]) & used;
    right = bitsOf(rightHalves[0], rightHalves[1]) & used;
  }
  if (const unsigned unsure = used & ~(left | right); unsure != 0) [[unlikely]] {
    alignas(32) double xs[8], ys[8];
    _mm256_store_pd(xs, x.lo), _mm256_store_pd(xs + 4, x.hi);
    _mm256_store_pd(ys, y.lo), _mm256_store_pd(ys + 4, y.hi);
    const SideBits exact = exactSidesOfRay(xs, ys, r, left, right, unsure);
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
  const unsigned tested = segments & ~((left & prevLeft) | (right & prevRight));
  if ((tested & on & prevOn) != 0) return LaneAnswer::kUndecided;  // a segment on the ray's line

  // The segments' first vertices: lane l - 1, lane 7 for lane 0.
  const Lanes ax = previousLanes(x), ay = previousLanes(y);
  const SignBits fromSide = sureOrient8(ax, ay, x, y, fx, fy);
  const SignBits toSide = sureOrient8(ax, ay, x, y, tx, ty);
  const unsigned sure = (fromSide.positive | fromSide.negative) & (toSide.positive | toSide.negative);
  if ((tested & ~sure) != 0) return LaneAnswer::kUndecided;
  // Met when the ray's ends lie on opposite sides of the segment's line.
  const unsigned met = tested & ((fromSide.positive & toSide.negative) | (fromSide.negative & toSide.positive));
  // Whether the ray meets the shape is as good as random from ray to ray,
  // so it is asked once, as early as it is known.
  if (met == 0) return LaneAnswer::kNone;

  // Fractions and unit normals in every lane (only met lanes are read), by
  // fractionAt's and normalOf's arithmetic: they wait only for the placed
  // vertices and run beside the tests above.
  alignas(32) double fractions[12];
  alignas(32) double normalX[8], normalY[8];
  unsigned parallel = 0;
  {
    const Lanes ex = {_mm256_sub_pd(x.lo, ax.lo), _mm256_sub_pd(x.hi, ax.hi)};
    const Lanes ey = {_mm256_sub_pd(y.lo, ay.lo), _mm256_sub_pd(y.hi, ay.hi)};
    __m256d parallelHalves[2];
    for (int h = 0; h < 2; ++h) {
      const __m256d hex = h == 0 ? ex.lo : ex.hi, hey = h == 0 ? ey.lo : ey.hi;
      const __m256d hax = h == 0 ? ax.lo : ax.hi, hay = h == 0 ? ay.lo : ay.hi;
      const __m256d directions = _mm256_sub_pd(_mm256_mul_pd(dx, hey), _mm256_mul_pd(dy, hex));
      parallelHalves[h] = _mm256_cmp_pd(directions, _mm256_setzero_pd(), _CMP_EQ_OQ);
      const __m256d numerator =
          _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(hax, fx), hey), _mm256_mul_pd(_mm256_sub_pd(hay, fy), hex));
      _mm256_store_pd(fractions + 4 * h, clampFractions(_mm256_div_pd(numerator, directions)));
      const __m256d length = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(hex, hex), _mm256_mul_pd(hey, hey)));
      _mm256_store_pd(normalX + 4 * h, _mm256_div_pd(_mm256_xor_pd(hey, signBit), length));
      _mm256_store_pd(normalY + 4 * h, _mm256_div_pd(hex, length));
    }
    parallel = bitsOf(parallelHalves[0], parallelHalves[1]);
  }
  // A met segment whose rounded cross product of directions vanished takes
  // the general search's other way to its fraction.
  if ((met & parallel) != 0) return LaneAnswer::kUndecided;
  // Past the lanes: the fraction of "no second met segment".
  fractions[8] = INFINITY;

  // The first hit: among equal fractions the lowest segment number, where
  // lane 0 of a ring is the last segment.
  double first;
  int lane;
  if (std::popcount(met) <= 2) [[likely]] {
    // One or two met segments, as a ray and a convex outline have: compared
    // directly, which one comes first (as good as random) chosen without a
    // branch. The second of a single one is lane 8, infinity.
    const int l0 = std::countr_zero(met | 0x100u), l1 = std::countr_zero((met & (met - 1)) | 0x100u);
    const __m128d t0 = _mm_load_sd(fractions + l0), t1 = _mm_load_sd(fractions + l1);
    const unsigned below = static_cast<unsigned>(_mm_movemask_pd(_mm_cmp_sd(t1, t0, _CMP_LT_OQ))) & 1u;
    const unsigned equal = static_cast<unsigned>(_mm_movemask_pd(_mm_cmp_sd(t1, t0, _CMP_EQ_OQ))) & 1u;
    const unsigned takeSecond = below | (equal & static_cast<unsigned>(wrapped && l0 == 0));
    lane = l0 ^ ((l0 ^ l1) & -static_cast<int>(takeSecond));
    first = _mm_cvtsd_f64(_mm_min_sd(t1, t0));
  } else {
    // In segment order (lane 0 last), the first of the smallest kept.
    first = INFINITY, lane = 0;
    for (int k = 1; k <= 8; ++k) {
      const int l = k & 7;
      if ((met >> l & 1) != 0 && fractions[l] < first) first = fractions[l], lane = l;
    }
  }
  if (!(first < best)) return LaneAnswer::kNone;
  hit.fraction = first;
  hit.x = r.fx + first * r.dx;
  hit.y = r.fy + first * r.dy;
  hit.segment = lane == 0 ? 8 : lane;
  // On the side of the ray's start: flipped where the start lies right of
  // the segment (such a segment has two distinct ends and the start lies
  // off its line).
  const uint64_t flip = static_cast<uint64_t>(fromSide.negative >> lane & 1u) << 63;
  hit.normalX = std::bit_cast<double>(std::bit_cast<uint64_t>(normalX[lane]) ^ flip);
  hit.normalY = std::bit_cast<double>(std::bit_cast<uint64_t>(normalY[lane]) ^ flip);
  return LaneAnswer::kHit;
}

}  // namespace kestrum::detail

#endif  // KESTRUM_X86_KERNELS
