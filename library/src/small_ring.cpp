// The small-shape kernels of small_ring.h: a plain scalar version (any
// processor), an AVX one, and AVX-512 ones for the single-point tests. The
// tests run each of them that the machine has against the plain rules.
#include "small_ring.h"

#include <bit>
#include <cmath>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include "vertex_lanes.h"

namespace kestrum::detail {

namespace {

bool tame(double v) { return std::fabs(v) < kTameLimit; }

// The layout's wrap-around copy and zero padding, once xs[1..n] and
// ys[1..n] are filled.
void closeRing(double* xs, double* ys, int n) {
  xs[0] = xs[n];
  ys[0] = ys[n];
  for (int k = n + 1; k < n + 4; ++k) xs[k] = ys[k] = 0.0;
}

bool placeScalar(const Vertex* v, int n, const Placement& p, double* xs, double* ys) {
  bool allTame = true;
  for (int k = 0; k < n; ++k) {
    xs[k + 1] = worldX(p, v[k]);
    ys[k + 1] = worldY(p, v[k]);
    // Both tests every time, without a branch.
    allTame &= static_cast<int>(tame(xs[k + 1])) & static_cast<int>(tame(ys[k + 1]));
  }
  closeRing(xs, ys, n);
  return allTame;
}

// Edge k runs from vertex k - 1 (layout entry k) to vertex k (entry k + 1):
// for POINTINPOLYGON j = entry k, i = entry k + 1; for INPOLY the first end
// is entry k. Both only need the parity, so the order of edges is free.
int crossingsLeftScalar(const double* xs, const double* ys, int n, double px, double py) {
  int count = 0;
  for (int k = 0; k < n; ++k) count += crossesLeft(xs[k + 1], ys[k + 1], xs[k], ys[k], px, py);
  return count;
}

int crossingsRightScalar(const double* xs, const double* ys, int n, double px, double py) {
  int count = 0;
  for (int k = 0; k < n; ++k) count += crossesRight(xs[k], ys[k], xs[k + 1], ys[k + 1], px, py);
  return count;
}

template <bool kInPoly>
int countPointScalar(const Vertex* v, int n, const Placement& p, double px, double py) {
  double xs[kSmallRingLength], ys[kSmallRingLength];
  if (!placeScalar(v, n, p, xs, ys)) return -1;
  return kInPoly ? crossingsRightScalar(xs, ys, n, px, py) : crossingsLeftScalar(xs, ys, n, px, py);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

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
    tail &= static_cast<int>(tame(xs[k + 1])) & static_cast<int>(tame(ys[k + 1]));
  }
  closeRing(xs, ys, n);
  return tail && _mm256_movemask_pd(allTame) == 0xF;
}

// ---- Which side of the point an edge crosses, without dividing --------------
//
// The vector forms of sideOfPoint (collision_internal.h): the same numbers,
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
  const __m256d heights =
      _mm256_or_pd(_mm256_and_pd(_mm256_cmp_pd(ya, vpy, _CMP_LE_OQ), _mm256_cmp_pd(vpy, yb, _CMP_LE_OQ)),
                   _mm256_and_pd(_mm256_cmp_pd(yb, vpy, _CMP_LE_OQ), _mm256_cmp_pd(vpy, ya, _CMP_LE_OQ)));
  const __m256d vertical = _mm256_cmp_pd(xa, xb, _CMP_EQ_OQ);
  const __m256d dx = _mm256_sub_pd(xb, xa), dy = _mm256_sub_pd(yb, ya);
  const SideLanes side = crossingSide(xa, ya, dx, dy, vpx, vpy);
  // The slope is normal when the exponents of |dy| and |dx| are close; AVX
  // has no 64-bit integer arithmetic, so this compares the magnitudes
  // scaled by 2^500 instead.
  const __m256d range = _mm256_set1_pd(kSlopeRatio);
  const __m256d normalSlope =
      _mm256_and_pd(_mm256_cmp_pd(magnitude(dy), _mm256_mul_pd(range, magnitude(dx)), _CMP_LE_OQ),
                    _mm256_cmp_pd(magnitude(dx), _mm256_mul_pd(range, magnitude(dy)), _CMP_LE_OQ));
  const __m256d sloped = _mm256_andnot_pd(vertical, heights);
  const __m256d counted =
      _mm256_or_pd(_mm256_and_pd(_mm256_and_pd(heights, vertical), _mm256_cmp_pd(xa, vpx, _CMP_GT_OQ)),
                   _mm256_and_pd(sloped, _mm256_and_pd(normalSlope, side.right)));
  const __m256d unsure =
      _mm256_andnot_pd(_mm256_and_pd(normalSlope, _mm256_or_pd(side.left, side.right)), sloped);
  if (_mm256_movemask_pd(unsure) == 0) return counted;
  const __m256d swap = _mm256_cmp_pd(ya, yb, _CMP_GT_OQ);
  const __m256d x1 = pick(swap, xb, xa), y1 = pick(swap, yb, ya);
  const __m256d x2 = pick(swap, xa, xb), y2 = pick(swap, ya, yb);
  const __m256d rule = _mm256_and_pd(
      _mm256_andnot_pd(_mm256_cmp_pd(y1, y2, _CMP_EQ_OQ), unsure),
      _mm256_or_pd(_mm256_cmp_pd(x1, vpx, _CMP_GT_OQ), _mm256_cmp_pd(x2, vpx, _CMP_GT_OQ)));
  const __m256d m = pick(rule, _mm256_div_pd(_mm256_sub_pd(y2, y1), pick(rule, _mm256_sub_pd(x2, x1), one)), one);
  const __m256d x = _mm256_add_pd(_mm256_div_pd(_mm256_and_pd(rule, _mm256_sub_pd(vpy, y1)), m), x1);
  return _mm256_or_pd(counted, _mm256_and_pd(rule, _mm256_cmp_pd(x, vpx, _CMP_GT_OQ)));
}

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
  const __m128i all = _mm_set1_epi64x(-1), none = _mm_setzero_si128();
  const __m128d p0 = _mm_loadu_pd(&v[k].x);
  const __m128d p1 = _mm_maskload_pd(&v[k + (r > 1 ? 1 : 0)].x, r > 1 ? all : none);
  const __m128d p2 = _mm_maskload_pd(&v[k + (r > 2 ? 2 : 0)].x, r > 2 ? all : none);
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
__attribute__((target("avx"))) int countPointAvx(const Vertex* v, int n, const Placement& p, double px,
                                                 double py) {
  const __m256d cs = _mm256_setr_pd(p.c, -p.s, p.c, -p.s);
  const __m256d sc = _mm256_setr_pd(p.s, p.c, p.s, p.c);
  const __m256d scale = _mm256_set1_pd(p.scale);
  const __m256d ox = _mm256_set1_pd(p.x), oy = _mm256_set1_pd(p.y);
  const __m256d vpx = _mm256_set1_pd(px), vpy = _mm256_set1_pd(py), one = _mm256_set1_pd(1.0);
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
struct SideMasks {
  __mmask8 right;
  __mmask8 left;
};

__attribute__((target("avx512f,avx512dq"))) inline SideMasks crossingSide8(__m512d xa, __m512d ya, __m512d dx,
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
// to (xi, yi), as crossesLeft above.
__attribute__((target("avx512f,avx512dq"))) inline __mmask8 crossesLeft8(__mmask8 edges, __m512d xj, __m512d yj,
                                                                        __m512d xi, __m512d yi, __m512d vpx,
                                                                        __m512d vpy) {
  const __mmask8 up =
      _mm512_mask_cmp_pd_mask(_mm512_mask_cmp_pd_mask(edges, yi, vpy, _CMP_LT_OQ), yj, vpy, _CMP_GE_OQ);
  const __mmask8 down =
      _mm512_mask_cmp_pd_mask(_mm512_mask_cmp_pd_mask(edges, yj, vpy, _CMP_LT_OQ), yi, vpy, _CMP_GE_OQ);
  const __mmask8 crosses = up | down;
  const __m512d dx = _mm512_sub_pd(xj, xi), dy = _mm512_sub_pd(yj, yi);
  const SideMasks side = crossingSide8(xi, yi, dx, dy, vpx, vpy);
  const __mmask8 counted = crosses & side.left;
  const __mmask8 unsure = crosses & static_cast<__mmask8>(~(side.left | side.right));
  if (unsure == 0) return counted;
  const __m512d t = _mm512_maskz_div_pd(unsure, _mm512_maskz_sub_pd(unsure, vpy, yi), dy);
  const __m512d x = _mm512_maskz_add_pd(unsure, _mm512_maskz_mul_pd(unsure, dx, t), xi);
  return counted | _mm512_mask_cmp_pd_mask(unsure, x, vpx, _CMP_LT_OQ);
}

// INPOLY's rule for the edges (of the mask `edges`) from (xa, ya) to
// (xb, yb), as crossesRight above; the slope's test compares the bit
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
  const SideMasks side = crossingSide8(xa, ya, dx, dy, vpx, vpy);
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

#endif

}  // namespace

const SmallRingKernels kSmallRingScalar = {placeScalar, crossingsLeftScalar, countPointScalar<false>,
                                           countPointScalar<true>, kSmallRingMax, kSmallRingMax};
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
const SmallRingKernels kSmallRingAvx = {placeAvx, crossingsLeftAvx, countPointAvx<false>, countPointAvx<true>,
                                        kSmallRingMax, kSmallRingMax};
const SmallRingKernels kSmallRingAvx512 = {placeAvx, crossingsLeftAvx, countPointAvx512<false>,
                                           countPointAvx512<true>, kSmallPointMaxAvx512, kSmallInPolyMaxAvx512};
#endif

}  // namespace kestrum::detail
