// The AVX small-shape kernels: every edge of a small ring decided four at a
// time in vector lanes.
#include <bit>
#include <cmath>

#include "collision/candidate_edges.h"
#include "collision/edge_rules.h"
#include "collision/filter_avx.h"
#include "collision/kernel_choice.h"
#include "collision/small_ring.h"

#ifdef KESTRUM_X86_KERNELS

namespace kestrum::detail {

namespace {

// Lanes of a where mask is set, of b elsewhere, by bitwise operations
// (blendv lets the compiler turn the choice into a branch per lane).
__attribute__((target("avx"))) inline __m256d pick(__m256d mask, __m256d a, __m256d b) {
  return _mm256_or_pd(_mm256_and_pd(mask, a), _mm256_andnot_pd(mask, b));
}

// Lanes 0..remaining-1 of a group of four hold edges of the ring.
inline unsigned lanesInRing(int remaining) { return remaining >= 4 ? 0xFu : (1u << remaining) - 1u; }

// Four vertices' world coordinates: each (x, y) pair times (c, -s) and times
// (s, c), the pairs of v[0], v[2] in one register and v[1], v[3] in the
// other, so that the in-lane horizontal add gives c*x + (-s)*y (which is
// c*x - s*y to the bit: negation is exact and subtraction is addition of the
// negation) and s*x + c*y for the four in order; then scale and move.
__attribute__((target("avx"))) inline void place4(const Vertex* v, __m256d cs, __m256d sc, __m256d scale,
                                                  __m256d ox, __m256d oy, __m256d& wx, __m256d& wy) {
  const __m256d v02 =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&v[0].x)), _mm_loadu_pd(&v[2].x), 1);
  const __m256d v13 =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&v[1].x)), _mm_loadu_pd(&v[3].x), 1);
  const __m256d rx = _mm256_hadd_pd(_mm256_mul_pd(v02, cs), _mm256_mul_pd(v13, cs));
  const __m256d ry = _mm256_hadd_pd(_mm256_mul_pd(v02, sc), _mm256_mul_pd(v13, sc));
  wx = _mm256_add_pd(_mm256_mul_pd(scale, rx), ox);
  wy = _mm256_add_pd(_mm256_mul_pd(scale, ry), oy);
}

__attribute__((target("avx"))) inline __m256d tameLanes(__m256d v) {
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
  return _mm256_cmp_pd(magnitude, _mm256_set1_pd(kTameLimit), _CMP_LT_OQ);
}

}  // namespace

__attribute__((target("avx"))) bool placeAvx(const Vertex* v, int n, const Placement& p, double* xs, double* ys) {
  const __m256d cs = _mm256_setr_pd(p.c, -p.s, p.c, -p.s);
  const __m256d sc = _mm256_setr_pd(p.s, p.c, p.s, p.c);
  const __m256d scale = _mm256_set1_pd(p.scale);
  const __m256d ox = _mm256_set1_pd(p.x);
  const __m256d oy = _mm256_set1_pd(p.y);
  __m256d allTame = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    __m256d wx, wy;
    place4(v + k, cs, sc, scale, ox, oy, wx, wy);
    _mm256_storeu_pd(xs + k + 1, wx);
    _mm256_storeu_pd(ys + k + 1, wy);
    allTame = _mm256_and_pd(allTame, _mm256_and_pd(tameLanes(wx), tameLanes(wy)));
  }
  bool tail = true;
  for (; k < n; ++k) {
    xs[k + 1] = worldX(p, v[k]);
    ys[k + 1] = worldY(p, v[k]);
    tail &= static_cast<int>(isTame(xs[k + 1])) & static_cast<int>(isTame(ys[k + 1]));
  }
  closeRing(xs, ys, n);
  return tail && _mm256_movemask_pd(allTame) == 0xF;
}

namespace {

// ---- Which side of the point an edge crosses, without dividing --------------
//
// The vector forms of sideOfPoint (edge_rules.h): the same numbers,
// four or eight edges at a time.

// Lanes whose crossing is surely right of px, and those surely left of it.
struct SideLanes {
  __m256d right;
  __m256d left;
};

__attribute__((target("avx"))) inline __m256d magnitude(__m256d v) {
  return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
}

__attribute__((target("avx"))) inline SideLanes crossingSide(__m256d xa, __m256d ya, __m256d dx, __m256d dy,
                                                             __m256d vpx, __m256d vpy) {
  const __m256d signBit = _mm256_set1_pd(-0.0), floor = _mm256_set1_pd(kSideBoundFloor);
  const __m256d a = _mm256_sub_pd(xa, vpx), c = _mm256_sub_pd(vpy, ya);
  const __m256d d = _mm256_add_pd(_mm256_mul_pd(a, dy), _mm256_mul_pd(c, dx));
  // d with dy's sign taken out: positive when the crossing is right of px.
  const __m256d toward = _mm256_xor_pd(d, _mm256_and_pd(signBit, dy));
  const __m256d spread =
      _mm256_add_pd(_mm256_add_pd(magnitude(a), magnitude(dx)), _mm256_add_pd(magnitude(xa), floor));
  const __m256d bound = _mm256_add_pd(
      _mm256_mul_pd(spread, _mm256_mul_pd(_mm256_set1_pd(kSideBoundScale), magnitude(dy))), floor);
  return {_mm256_cmp_pd(toward, bound, _CMP_GT_OQ),
          _mm256_cmp_pd(toward, _mm256_xor_pd(bound, signBit), _CMP_LT_OQ)};
}

// Lanes whose edge, from (xj, yj) to (xi, yi), has one end below the point's
// height and the other at or above it, and crosses that height strictly left
// of the point: t = (py - yi) / (yj - yi), the crossing (xj - xi) * t + xi.
// Unsure lanes divide; the others divide 0 by 1 when any lane divides.
__attribute__((target("avx"))) inline __m256d crossesLeft(__m256d xj, __m256d yj, __m256d xi, __m256d yi,
                                                          __m256d vpx, __m256d vpy, __m256d one) {
  const __m256d up = _mm256_and_pd(_mm256_cmp_pd(yi, vpy, _CMP_LT_OQ), _mm256_cmp_pd(yj, vpy, _CMP_GE_OQ));
  const __m256d down = _mm256_and_pd(_mm256_cmp_pd(yj, vpy, _CMP_LT_OQ), _mm256_cmp_pd(yi, vpy, _CMP_GE_OQ));
  const __m256d crosses = _mm256_or_pd(up, down);
  const __m256d dx = _mm256_sub_pd(xj, xi), dy = _mm256_sub_pd(yj, yi);
  const SideLanes side = crossingSide(xi, yi, dx, dy, vpx, vpy);
  const __m256d counted = _mm256_and_pd(crosses, side.left);
  const __m256d unsure = _mm256_andnot_pd(_mm256_or_pd(side.left, side.right), crosses);
  if (_mm256_movemask_pd(unsure) == 0) return counted;
  const __m256d t = _mm256_div_pd(_mm256_and_pd(unsure, _mm256_sub_pd(vpy, yi)), pick(unsure, dy, one));
  const __m256d x = _mm256_add_pd(_mm256_mul_pd(dx, t), xi);
  return _mm256_or_pd(counted, _mm256_and_pd(unsure, _mm256_cmp_pd(x, vpx, _CMP_LT_OQ)));
}

// INPOLY's rule in four lanes for the edges from (xa, ya) to (xb, yb):
// ends ordered by height (swapped only when the first is higher), an
// inclusive height range, vertical edges counted when right of the point,
// horizontal ones never, and sloped ones when their crossing
// (py - y1) / m + x1, m = (y2 - y1) / (x2 - x1), is strictly right of it.
//
// The sure lanes need neither the order of the ends nor the test of x
// against px: a crossing surely right of px has an end right of it. The
// unsure ones (among them every horizontal edge at the point's height)
// take the rule as it stands.
__attribute__((target("avx"))) inline __m256d crossesRight(__m256d xa, __m256d ya, __m256d xb, __m256d yb,
                                                           __m256d vpx, __m256d vpy, __m256d one) {
  // The height range from the lower and the higher end: VMINPD and VMAXPD
  // give their second operand when either is NaN, so a NaN end makes the
  // lower (yb) or the higher (ya) NaN and the range fails, as the rule's
  // comparisons do.
  const __m256d heights = _mm256_and_pd(_mm256_cmp_pd(_mm256_min_pd(ya, yb), vpy, _CMP_LE_OQ),
                                        _mm256_cmp_pd(vpy, _mm256_max_pd(yb, ya), _CMP_LE_OQ));
  const __m256d vertical = _mm256_cmp_pd(xa, xb, _CMP_EQ_OQ);
  const __m256d dx = _mm256_sub_pd(xb, xa), dy = _mm256_sub_pd(yb, ya);
  const SideLanes side = crossingSide(xa, ya, dx, dy, vpx, vpy);
  // The slope is normal when the exponents of |dy| and |dx| are close; AVX
  // has no 64-bit integer arithmetic, so this compares the magnitudes
  // scaled by 2^500 instead. A vertical edge in the height range counts when
  // its x is right of the point, and a sure side says just that (d is
  // (xa - px) * dy), so its side is taken too.
  const __m256d range = _mm256_set1_pd(kSlopeRatio);
  const __m256d sideTaken = _mm256_or_pd(
      vertical, _mm256_and_pd(_mm256_cmp_pd(magnitude(dy), _mm256_mul_pd(range, magnitude(dx)), _CMP_LE_OQ),
                              _mm256_cmp_pd(magnitude(dx), _mm256_mul_pd(range, magnitude(dy)), _CMP_LE_OQ)));
  const __m256d counted = _mm256_and_pd(_mm256_and_pd(heights, sideTaken), side.right);
  const __m256d unsure =
      _mm256_andnot_pd(_mm256_and_pd(sideTaken, _mm256_or_pd(side.left, side.right)), heights);
  if (_mm256_movemask_pd(unsure) == 0) return counted;
  // The rule as it stands for the unsure lanes: vertical (and zero-length)
  // edges count when right of the point, horizontal ones never, the others
  // divide.
  const __m256d swap = _mm256_cmp_pd(ya, yb, _CMP_GT_OQ);
  const __m256d x1 = pick(swap, xb, xa), y1 = pick(swap, yb, ya);
  const __m256d x2 = pick(swap, xa, xb), y2 = pick(swap, ya, yb);
  const __m256d upright = _mm256_and_pd(_mm256_and_pd(unsure, vertical), _mm256_cmp_pd(xa, vpx, _CMP_GT_OQ));
  const __m256d rule = _mm256_and_pd(
      _mm256_andnot_pd(_mm256_or_pd(vertical, _mm256_cmp_pd(y1, y2, _CMP_EQ_OQ)), unsure),
      _mm256_or_pd(_mm256_cmp_pd(x1, vpx, _CMP_GT_OQ), _mm256_cmp_pd(x2, vpx, _CMP_GT_OQ)));
  const __m256d m = pick(rule, _mm256_div_pd(_mm256_sub_pd(y2, y1), pick(rule, _mm256_sub_pd(x2, x1), one)), one);
  const __m256d x = _mm256_add_pd(_mm256_div_pd(_mm256_and_pd(rule, _mm256_sub_pd(vpy, y1)), m), x1);
  return _mm256_or_pd(_mm256_or_pd(counted, upright), _mm256_and_pd(rule, _mm256_cmp_pd(x, vpx, _CMP_GT_OQ)));
}

}  // namespace

// POINTINPOLYGON's rule in four lanes (crossesLeft) over a placed ring.
__attribute__((target("avx"))) int crossingsLeftAvx(const double* xs, const double* ys, int n, double px,
                                                    double py) {
  const __m256d vpx = _mm256_set1_pd(px), vpy = _mm256_set1_pd(py), one = _mm256_set1_pd(1.0);
  int count = 0;
  for (int k = 0; k < n; k += 4) {
    const __m256d xj = _mm256_loadu_pd(xs + k), yj = _mm256_loadu_pd(ys + k);
    const __m256d xi = _mm256_loadu_pd(xs + k + 1), yi = _mm256_loadu_pd(ys + k + 1);
    const __m256d left = crossesLeft(xj, yj, xi, yi, vpx, vpy, one);
    count += std::popcount(static_cast<unsigned>(_mm256_movemask_pd(left)) & lanesInRing(n - k));
  }
  return count;
}

namespace {

// ---- One point against a shape, everything in registers --------------------
//
// POINTINPOLYGON and INPOLY place the shape and test one point in one go.
// Going through the ring arrays would load vectors that straddle the
// stores just made, which the processor cannot forward and must wait for;
// so here the world coordinates stay in registers, four vertices a group,
// and each group's "previous vertex" vector is made by shifting the
// previous group's last lane in.

// (b3, a0, a1, a2): the vector a with the last lane of b shifted in.
__attribute__((target("avx"))) inline __m256d shiftIn(__m256d b, __m256d a) {
  return _mm256_shuffle_pd(_mm256_permute2f128_pd(b, a, 0x21), a, 0x5);
}

// World coordinates of vertices v[k..k+3] in four lanes; in the last group
// of a shape (fewer than four left) the missing vertices are not read
// (masked loads of a vertex that exists) and their lanes hold the origin.
__attribute__((target("avx"))) inline void placeGroup(const Vertex* v, int k, int n, __m256d cs, __m256d sc,
                                                      __m256d scale, __m256d ox, __m256d oy, __m256d& wx,
                                                      __m256d& wy) {
  if (k + 4 <= n) {
    place4(v + k, cs, sc, scale, ox, oy, wx, wy);
    return;
  }
  const int r = n - k;  // 1 to 3
  const __m128d p0 = _mm_loadu_pd(&v[k].x);
  const __m128d p1 = r > 1 ? _mm_loadu_pd(&v[k + 1].x) : _mm_setzero_pd();
  const __m128d p2 = r > 2 ? _mm_loadu_pd(&v[k + 2].x) : _mm_setzero_pd();
  const __m256d v02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(p0), p2, 1);
  const __m256d v13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(p1), _mm_setzero_pd(), 1);
  const __m256d rx = _mm256_hadd_pd(_mm256_mul_pd(v02, cs), _mm256_mul_pd(v13, cs));
  const __m256d ry = _mm256_hadd_pd(_mm256_mul_pd(v02, sc), _mm256_mul_pd(v13, sc));
  wx = _mm256_add_pd(_mm256_mul_pd(scale, rx), ox);
  wy = _mm256_add_pd(_mm256_mul_pd(scale, ry), oy);
}

// The count of counted edges of the shape v[0..n-1] (n from 1 to
// kSmallRingMax) placed by p, for the point (px, py); kInPoly chooses
// INPOLY's rule, else POINTINPOLYGON's. -1 when a world coordinate is not
// tame (the caller then takes the general path).
template <bool kInPoly>
[[gnu::always_inline]] __attribute__((target("avx"))) inline int countPointAvx(const Vertex* v, int n,
                                                                               const Placement& p, double px,
                                                                               double py) {
  const __m256d cs = _mm256_setr_pd(p.c, -p.s, p.c, -p.s);
  const __m256d sc = _mm256_setr_pd(p.s, p.c, p.s, p.c);
  const __m256d scale = _mm256_set1_pd(p.scale);
  const __m256d ox = _mm256_set1_pd(p.x), oy = _mm256_set1_pd(p.y);
  const __m256d vpx = _mm256_set1_pd(px), vpy = _mm256_set1_pd(py), one = _mm256_set1_pd(1.0);
  if (n <= 4) {
    // One group: lane l's previous vertex is lane l - 1, lane 0's the last
    // vertex, lane n - 1, which is first copied into lane 3.
    __m256d wx, wy;
    placeGroup(v, 0, n, cs, sc, scale, ox, oy, wx, wy);
    const __m256d tame = _mm256_and_pd(tameLanes(wx), tameLanes(wy));
    __m256d lastX = wx, lastY = wy;
    if (n == 3) {
      lastX = _mm256_permute_pd(wx, 0);  // (w0, w0, w2, w2)
      lastY = _mm256_permute_pd(wy, 0);
    } else if (n == 2) {
      lastX = _mm256_permute2f128_pd(wx, wx, 0);  // (w0, w1, w0, w1)
      lastY = _mm256_permute2f128_pd(wy, wy, 0);
    } else if (n == 1) {
      lastX = _mm256_permute_pd(_mm256_permute2f128_pd(wx, wx, 0), 0);  // w0 in every lane
      lastY = _mm256_permute_pd(_mm256_permute2f128_pd(wy, wy, 0), 0);
    }
    const __m256d xa = shiftIn(lastX, wx), ya = shiftIn(lastY, wy);
    const __m256d counted = kInPoly ? crossesRight(xa, ya, wx, wy, vpx, vpy, one)
                                    : crossesLeft(xa, ya, wx, wy, vpx, vpy, one);
    const int count = std::popcount(static_cast<unsigned>(_mm256_movemask_pd(counted)) & lanesInRing(n));
    return _mm256_movemask_pd(tame) == 0xF ? count : -1;
  }
  __m256d allTame = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  // The closing edge starts at the last vertex: its lanes' "previous".
  __m256d prevX = _mm256_set1_pd(worldX(p, v[n - 1]));
  __m256d prevY = _mm256_set1_pd(worldY(p, v[n - 1]));
  int count = 0;
  for (int k = 0; k < n; k += 4) {
    __m256d wx, wy;
    placeGroup(v, k, n, cs, sc, scale, ox, oy, wx, wy);
    allTame = _mm256_and_pd(allTame, _mm256_and_pd(tameLanes(wx), tameLanes(wy)));
    // Lane l: the edge from vertex k + l - 1 (a) to vertex k + l (b).
    const __m256d xa = shiftIn(prevX, wx), ya = shiftIn(prevY, wy);
    prevX = wx;
    prevY = wy;
    // INPOLY's edge runs from a to b; POINTINPOLYGON names a the edge's
    // start j and b its end i.
    const __m256d counted = kInPoly ? crossesRight(xa, ya, wx, wy, vpx, vpy, one)
                                    : crossesLeft(xa, ya, wx, wy, vpx, vpy, one);
    count += std::popcount(static_cast<unsigned>(_mm256_movemask_pd(counted)) & lanesInRing(n - k));
  }
  return _mm256_movemask_pd(allTame) == 0xF ? count : -1;
}

// Shapes of 5 to kPlacedMaxAvx vertices: every vertex placed, four a step,
// into a small ring on the stack (ring layout, small_ring.h) with the sides
// of the point's height as bit masks on the way; then only the edges whose
// ends lie on opposite sides are decided, two at a time in lanes, from the
// ring, the first two without a branch on how many there are (a convex
// shape has two or none). The rules give 0 for every edge left out.
constexpr int kPlacedMaxAvx = 16;

template <bool kInPoly>
[[gnu::always_inline]] __attribute__((target("avx"))) inline int countPlacedCandidatesAvx(const Vertex* v, int n,
                                                                                         const Placement& p,
                                                                                         double px, double py) {
  alignas(32) double xs[kPlacedMaxAvx + 4], ys[kPlacedMaxAvx + 4];
  const __m256d cs = _mm256_setr_pd(p.c, -p.s, p.c, -p.s);
  const __m256d sc = _mm256_setr_pd(p.s, p.c, p.s, p.c);
  const __m256d scale = _mm256_set1_pd(p.scale);
  const __m256d ox = _mm256_set1_pd(p.x), oy = _mm256_set1_pd(p.y);
  const __m256d height = _mm256_set1_pd(py);
  unsigned low = 0, high = 0;
  for (int k = 0; k < n; k += 4) {
    // Lanes past the last vertex hold the origin; their bits are masked off
    // below.
    __m256d wx, wy;
    placeGroup(v, k, n, cs, sc, scale, ox, oy, wx, wy);
    _mm256_storeu_pd(xs + k + 1, wx);
    _mm256_storeu_pd(ys + k + 1, wy);
    constexpr int kLow = kInPoly ? _CMP_LE_OQ : _CMP_LT_OQ;
    low |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(wy, height, kLow))) << k;
    if constexpr (kInPoly) {
      high |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(wy, height, _CMP_GE_OQ))) << k;
    }
  }
  xs[0] = xs[n];
  ys[0] = ys[n];
  // Bit k: edge k, from vertex k - 1 (the last for k = 0) to vertex k.
  const unsigned ring = (1u << n) - 1u;
  low &= ring;
  const unsigned prevLow = ((low << 1) | (low >> (n - 1))) & ring;
  unsigned candidates;
  if constexpr (kInPoly) {
    high &= ring;
    const unsigned prevHigh = ((high << 1) | (high >> (n - 1))) & ring;
    candidates = (low & prevHigh) | (prevLow & high);
  } else {
    candidates = low ^ prevLow;
  }
  const __m128d vpx = _mm_set1_pd(px), vpy = _mm_set1_pd(py);
  __m128i count = _mm_setzero_si128();
  do {
    const int64_t has1 = candidates != 0;
    const int i1 = std::countr_zero(candidates) & 31;
    candidates &= candidates - 1;
    const int64_t has2 = candidates != 0;
    const int i2 = std::countr_zero(candidates) & 31;
    candidates &= candidates - 1;
    const __m128d xa = _mm_set_pd(xs[i2], xs[i1]), ya = _mm_set_pd(ys[i2], ys[i1]);
    const __m128d xb = _mm_set_pd(xs[i2 + 1], xs[i1 + 1]), yb = _mm_set_pd(ys[i2 + 1], ys[i1 + 1]);
    const __m128d lanes = _mm_castsi128_pd(_mm_set_epi64x(-has2, -has1));
    count = _mm_sub_epi64(count, _mm_castpd_si128(countedLanes<kInPoly>(xa, ya, xb, yb, vpx, vpy, lanes)));
  } while (candidates != 0);
  return _mm_cvtsi128_si32(count) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(count, count));
}

// A whole point test with the AVX kernels: shapes of up to four vertices
// through the small-shape kernel, up to kPlacedMaxAvx placed whole first,
// and up to 64 by their masks and candidate edges, all here, in this
// function, so that the vector code has the AVX encoding (three operands,
// no register copies) and the placement stays in registers. The answers
// are those of the general order (small kernel, masks, general walk).
template <bool kInPoly>
__attribute__((target("avx"))) int32_t pointTestAvx(const Kernels& k, const Polygon& shape,
                                                    const Vertex& point) {
  if (!hasVertices(shape)) return 0;
  const Placement p = placementOf(shape);
  const int n = shape.vertexCount;
  const double px = point.x, py = point.y;
  if (!(std::fabs(py) >= kTameHeight)) {
    if (n <= (kInPoly ? kSmallInPolyMaxAvx : kSmallPointMaxAvx)) {
      const int crossings = countPointAvx<kInPoly>(shape.vertices, n, p, px, py);
      if (crossings >= 0) return kInPoly ? (crossings & 1) : ((crossings & 1) ? -1 : 0);
    } else if (n <= kPlacedMaxAvx) {
      const int crossings = countPlacedCandidatesAvx<kInPoly>(shape.vertices, n, p, px, py);
      return kInPoly ? (crossings & 1) : ((crossings & 1) ? -1 : 0);
    } else if (n <= k.maskedMax) {
      const SideMasks m = shapeMasksAvx<kInPoly>(shape.vertices, n, p, py);
      const int crossings = countMaskedEdges<kInPoly>(m.low, m.high, shape.vertices, n, p, px, py);
      return kInPoly ? (crossings & 1) : ((crossings & 1) ? -1 : 0);
    }
  }
  return kInPoly ? inPolyBeyondSmall(k, shape, p, px, py) : pointInPolygonBeyondSmall(k, shape, p, px, py);
}

}  // namespace

int32_t pointInPolygonAvx(const Kernels& k, const Polygon& shape, const Vertex& point) {
  return pointTestAvx<false>(k, shape, point);
}

int32_t inPolyAvx(const Kernels& k, const Polygon& shape, const Vertex& point) {
  return pointTestAvx<true>(k, shape, point);
}

const SmallRingKernels kSmallRingAvx = {placeAvx, crossingsLeftAvx, countPointAvx<false>, countPointAvx<true>,
                                        kSmallPointMaxAvx, kSmallInPolyMaxAvx};

}  // namespace kestrum::detail

#endif  // KESTRUM_X86_KERNELS
