// Plumb lines (world-space bounding boxes), the two point-in-polygon tests,
// the vertex-in-shape collision test and the drawing of plumb lines.
//
// Every test works on world coordinates. Rather than allocating a world copy
// per call, the world position of a vertex is computed where it is needed,
// with exactly the arithmetic APPLYTRANSFORMATION uses:
//     rx = c*vx - s*vy;   ry = s*vx + c*vy;
//     wx = scale*rx + x;  wy = scale*ry + y
// The build turns off floating-point contraction, and vector lanes round
// exactly like scalar operations, so every world coordinate here is bit for
// bit the one in a world copy, and every answer is the one the plain
// algorithm over a world copy gives.
//
// A point-in-polygon test runs in two passes:
//  1. A filter pass looks only at the heights of the vertices, 64 at a time,
//     and packs into two bit masks which vertices are "low" (below the
//     point; for INPOLY, at or below it) and which "high" (at or above it).
//     An edge can only count if one end is low and the other high, and the
//     masks give that for 64 edges at once with a few shifts and ands. This
//     pass is vectorised (AVX when the processor has it) and has no
//     data-dependent branches. For larger shapes it even skips the scale and
//     move of each height, comparing the rotated heights with two bounds
//     found once per call (see Band); vertices too close to call are marked
//     both low and high, which can only add candidates.
//  2. Only the candidate edges (a handful per point for ordinary shapes) go
//     through the exact per-edge rule, in scalar code, on world coordinates
//     computed as above, with the crossing computed as the rule states.
// Both tests only need the parity of the number of counted edges, so the
// order in which candidates are visited does not change the answer.
//
// Shapes of up to a few dozen vertices skip the two passes: every edge goes
// through the exact rule at once in vector lanes (small_ring.h), which for
// them costs less than the bookkeeping of the passes.
//
// TESTCOLLISION computes the first shape's world coordinates once and runs
// the same two passes (or the small-shape lanes) over them for each vertex
// of the second shape that lies within the first's bounds (see
// detail::RingBounds). COLLIDINGPAIRS (colliding_pairs.cpp) runs that very
// loop on coordinates it placed once for all pairs.
//
// State kept between calls: the colour generator, the choice of kernel, and
// a per-thread memo of the last two angles' sine and cosine. None of it
// changes an answer.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "collision_internal.h"
#include "small_ring.h"
#include "vertex_lanes.h"
#include "kestrum/kestrum.h"
#include "raster/draw.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KESTRUM_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace kestrum {

namespace detail {
// Test hook, deliberately not in the public header: chooses the best
// kernels the processor supports of at most the given level: 0 the plain
// scalar kernels, 1 the AVX ones, 2 (or more) AVX with the AVX-512 small-
// shape kernels. Returns the level in use afterwards. Lets the tests run
// every kernel the machine has.
int selectCollisionKernels(int level);
}  // namespace detail

namespace detail {

// sin and cos cost more than a whole test of a small shape, and callers
// test many points against one shape, or one shape against many. The last
// two angles seen by this thread are remembered with their sine and cosine
// (keyed on the angle's bits, so -0.0 and NaN are kept apart correctly).
// The values are the ones std::sin and std::cos return, so nothing changes
// but the time.
namespace {
struct AngleMemo {
  uint64_t bits[2];
  double s[2];
  double c[2];
  uint8_t filled;  // bit k: slot k holds a value
  uint8_t next;    // slot to replace on a miss
};
thread_local AngleMemo tAngleMemo = {};
}  // namespace

// Inline in this file, where the point tests run; placementOf for the rest
// of the library.
inline Placement placementHere(const Polygon& shape) {
  uint64_t bits;
  std::memcpy(&bits, &shape.angle, sizeof bits);
  AngleMemo& memo = tAngleMemo;
  for (int k = 0; k < 2; ++k) {
    if ((memo.filled >> k & 1) && memo.bits[k] == bits) {
      return {memo.s[k], memo.c[k], shape.scale, shape.x, shape.y};
    }
  }
  const int k = memo.next;
  memo.bits[k] = bits;
  memo.s[k] = std::sin(shape.angle);
  memo.c[k] = std::cos(shape.angle);
  memo.filled = static_cast<uint8_t>(memo.filled | (1u << k));
  memo.next = static_cast<uint8_t>(k ^ 1);
  return {memo.s[k], memo.c[k], shape.scale, shape.x, shape.y};
}

Placement placementOf(const Polygon& shape) { return placementHere(shape); }

}  // namespace detail

namespace {

// ---- World placement ----------------------------------------------------------

using detail::Placement;
using detail::placementOf;
using detail::placementHere;

using detail::rotatedY;
using detail::worldX;
using detail::worldY;
using detail::worldYFromRotated;

bool hasVertices(const Polygon& shape) { return shape.vertexCount > 0 && shape.vertices != nullptr; }

// ---- Exact per-edge rules -----------------------------------------------------

using detail::crossesLeft;
using detail::crossesRight;

// ---- Filter pass kernels ------------------------------------------------------
//
// Two kinds of filter. The exact one computes each vertex's world y and
// compares it with the point's height. The band filter saves the last two
// steps (scale and move): it compares the rotated height ry with two bounds
// found once per call (see Band), and reports vertices near the point's
// height as both low and high, which only adds candidates. Either way every
// edge that can count is a candidate, and the exact rule decides.

// Bit k of low and high describes vertex base + k of the chunk.
struct SideMasks {
  uint64_t low;
  uint64_t high;
};

// kInclusive: "low" means at or below the point's height (INPOLY), else
// strictly below it (POINTINPOLYGON). "high" is at or above it for both.
template <bool kInclusive>
inline bool isLow(double y, double py) {
  if constexpr (kInclusive) {
    return y <= py;
  } else {
    return y < py;
  }
}

// Masks for vertices v[0..len-1] of a shape, len <= 64.
template <bool kInclusive>
SideMasks shapeMasksScalar(const Vertex* v, int len, const Placement& p, double py) {
  uint64_t low = 0, high = 0;
  for (int k = 0; k < len; ++k) {
    const double y = worldY(p, v[k]);
    low |= static_cast<uint64_t>(isLow<kInclusive>(y, py)) << k;
    high |= static_cast<uint64_t>(y >= py) << k;
  }
  return {low, high};
}

// Rotated heights at or below `below` give a world y strictly below the
// point's height, those at or above `above` one strictly above it.
//
// Why: for a finite positive scale and a finite origin y, the world y
// fl(fl(scale * ry) + y) never decreases as ry grows (rounding to nearest
// keeps order, and so do multiplying by a positive number and adding a
// constant; infinite ry give infinite y of the same sign). So once one value
// of ry is seen, by evaluating that very expression, to land below (above)
// the point's height, every smaller (larger) ry does too. A NaN ry gives a
// NaN y, neither low nor high, and fails both comparisons with the bounds.
struct Band {
  double below;
  double above;
};

// Finds a band around the ry that maps onto the point's height, a few
// rounding steps wide. False when the placement or the height is not finite
// (or the scale not positive); the exact filter is used then.
bool bandAround(const Placement& p, double py, Band& band) {
  if (!(p.scale > 0.0) || !std::isfinite(p.scale) || !std::isfinite(p.y) || !std::isfinite(py)) return false;
  const double centre = (py - p.y) / p.scale;
  if (!std::isfinite(centre)) return false;
  // Starts below one rounding step of the values involved and widens until
  // the bound is seen to land on its side (usually after one or two tries),
  // keeping the band about as narrow as rounding allows.
  const double start = (std::fabs(centre) + (std::fabs(py) + std::fabs(p.y)) / p.scale) * 0x1p-56 + 0x1p-1074;
  bool found = false;
  for (double step = start; step < INFINITY && !found; step *= 8) {
    band.above = centre + step;
    found = worldYFromRotated(p, band.above) > py;
  }
  if (!found) return false;
  found = false;
  for (double step = start; step < INFINITY && !found; step *= 8) {
    band.below = centre - step;
    found = worldYFromRotated(p, band.below) < py;
  }
  return found;
}

// Band masks for vertices v[0..len-1], len <= 64: low unless surely above,
// high unless surely below.
SideMasks shapeBandScalar(const Vertex* v, int len, const Placement& p, const Band& band) {
  uint64_t low = 0, high = 0;
  for (int k = 0; k < len; ++k) {
    const double ry = rotatedY(p, v[k]);
    low |= static_cast<uint64_t>(ry < band.above) << k;
    high |= static_cast<uint64_t>(ry > band.below) << k;
  }
  return {low, high};
}

// Masks for world heights ys[0..len-1], len <= 64.
SideMasks worldMasksScalar(const double* ys, int len, double py) {
  uint64_t low = 0, high = 0;
  for (int k = 0; k < len; ++k) {
    low |= static_cast<uint64_t>(ys[k] < py) << k;
    high |= static_cast<uint64_t>(ys[k] >= py) << k;
  }
  return {low, high};
}

// Bit k set when point k of pxs, pys (len <= 64) lies within the bounds
// (see RingBounds; a NaN coordinate counts as within, as the exact test
// would then decide).
uint64_t pointsNearScalar(const double* pxs, const double* pys, int len, const detail::RingBounds& r) {
  uint64_t near = 0;
  for (int k = 0; k < len; ++k) {
    const double px = pxs[k], py = pys[k];
    const bool in = !(py > r.highestY) & !(py <= r.lowestY) & !(px < r.leftX) & !(px > r.rightX);
    near |= static_cast<uint64_t>(in) << k;
  }
  return near;
}

#ifdef KESTRUM_X86_KERNELS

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
__attribute__((target("avx"))) SideMasks shapeMasksAvx(const Vertex* v, int len, const Placement& p,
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

__attribute__((target("avx"))) inline void bandSides4(__m256d ry, __m256d below, __m256d above, int shift,
                                                      uint64_t& low, uint64_t& high) {
  const unsigned l = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(ry, above, _CMP_LT_OQ)));
  const unsigned h = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(ry, below, _CMP_GT_OQ)));
  low |= static_cast<uint64_t>(l) << shift;
  high |= static_cast<uint64_t>(h) << shift;
}

__attribute__((target("avx"))) SideMasks shapeBandAvx(const Vertex* v, int len, const Placement& p,
                                                      const Band& band) {
  const __m256d sc = _mm256_setr_pd(p.s, p.c, p.s, p.c);
  const __m256d below = _mm256_set1_pd(band.below);
  const __m256d above = _mm256_set1_pd(band.above);
  uint64_t low = 0, high = 0;
  int k = 0;
  for (; k + 8 <= len; k += 8) {
    const __m256d ya = rotatedHeights4(v + k, sc);
    const __m256d yb = rotatedHeights4(v + k + 4, sc);
    bandSides4(ya, below, above, k, low, high);
    bandSides4(yb, below, above, k + 4, low, high);
  }
  for (; k + 4 <= len; k += 4) bandSides4(rotatedHeights4(v + k, sc), below, above, k, low, high);
  for (; k < len; ++k) {
    const double ry = rotatedY(p, v[k]);
    low |= static_cast<uint64_t>(ry < band.above) << k;
    high |= static_cast<uint64_t>(ry > band.below) << k;
  }
  return {low, high};
}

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
    detail::loadVertices8(v + k, len - k, xs, ys);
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
    detail::loadVertices8(v + k, len - k, xs, ys);
    const __m512d ry = _mm512_add_pd(_mm512_mul_pd(s, xs), _mm512_mul_pd(c, ys));
    const __mmask8 lanes = static_cast<__mmask8>(len - k >= 8 ? 0xFF : (1u << (len - k)) - 1u);
    low |= static_cast<uint64_t>(_mm512_mask_cmp_pd_mask(lanes, ry, above, _CMP_LT_OQ)) << k;
    high |= static_cast<uint64_t>(_mm512_mask_cmp_pd_mask(lanes, ry, below, _CMP_GT_OQ)) << k;
  }
  return {low, high};
}

__attribute__((target("avx"))) SideMasks worldMasksAvx(const double* ys, int len, double py) {
  const __m256d height = _mm256_set1_pd(py);
  uint64_t low = 0, high = 0;
  int k = 0;
  for (; k + 8 <= len; k += 8) {
    sides4<false>(_mm256_loadu_pd(ys + k), height, k, low, high);
    sides4<false>(_mm256_loadu_pd(ys + k + 4), height, k + 4, low, high);
  }
  for (; k + 4 <= len; k += 4) sides4<false>(_mm256_loadu_pd(ys + k), height, k, low, high);
  for (; k < len; ++k) {
    low |= static_cast<uint64_t>(ys[k] < py) << k;
    high |= static_cast<uint64_t>(ys[k] >= py) << k;
  }
  return {low, high};
}

// The unordered "not" comparisons are true for NaN, as the scalar negations.
__attribute__((target("avx"))) uint64_t pointsNearAvx(const double* pxs, const double* pys, int len,
                                                      const detail::RingBounds& r) {
  const __m256d high = _mm256_set1_pd(r.highestY), low = _mm256_set1_pd(r.lowestY);
  const __m256d left = _mm256_set1_pd(r.leftX), right = _mm256_set1_pd(r.rightX);
  uint64_t near = 0;
  int k = 0;
  for (; k + 4 <= len; k += 4) {
    const __m256d px = _mm256_loadu_pd(pxs + k), py = _mm256_loadu_pd(pys + k);
    const __m256d y = _mm256_and_pd(_mm256_cmp_pd(py, high, _CMP_NGT_UQ), _mm256_cmp_pd(py, low, _CMP_NLE_UQ));
    const __m256d x = _mm256_and_pd(_mm256_cmp_pd(px, left, _CMP_NLT_UQ), _mm256_cmp_pd(px, right, _CMP_NGT_UQ));
    near |= static_cast<uint64_t>(_mm256_movemask_pd(_mm256_and_pd(x, y))) << k;
  }
  if (k < len) near |= pointsNearScalar(pxs + k, pys + k, len - k, r) << k;
  return near;
}

#endif  // KESTRUM_X86_KERNELS

struct Kernels {
  SideMasks (*shapeStrict)(const Vertex*, int, const Placement&, double);
  SideMasks (*shapeInclusive)(const Vertex*, int, const Placement&, double);
  SideMasks (*shapeBand)(const Vertex*, int, const Placement&, const Band&);
  SideMasks (*worldStrict)(const double*, int, double);
  uint64_t (*pointsNear)(const double*, const double*, int, const detail::RingBounds&);
  const detail::SmallRingKernels* small;
  int bandMinVertices;  // below this many vertices finding the band costs more than it saves
  int level;  // 0 scalar, 1 AVX, 2 AVX with the AVX-512 small-shape kernels
};

const Kernels kScalarKernels = {shapeMasksScalar<false>, shapeMasksScalar<true>, shapeBandScalar,
                                worldMasksScalar, pointsNearScalar, &detail::kSmallRingScalar, 24, 0};
#ifdef KESTRUM_X86_KERNELS
const Kernels kAvxKernels = {shapeMasksAvx<false>, shapeMasksAvx<true>, shapeBandAvx, worldMasksAvx,
                             pointsNearAvx, &detail::kSmallRingAvx, 24, 1};
const Kernels kAvx512Kernels = {shapeMasksAvx512<false>, shapeMasksAvx512<true>, shapeBandAvx512, worldMasksAvx,
                                pointsNearAvx, &detail::kSmallRingAvx512, 512, 2};
#endif

// The best kernels the processor runs, of at most the given level.
const Kernels* bestKernels(int level = 2) {
#ifdef KESTRUM_X86_KERNELS
  __builtin_cpu_init();
  const bool avx = __builtin_cpu_supports("avx");
  if (level >= 2 && avx && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) {
    return &kAvx512Kernels;
  }
  if (level >= 1 && avx) return &kAvxKernels;
#else
  (void)level;  // only the plain kernels exist
#endif
  return &kScalarKernels;
}

std::atomic<const Kernels*> gKernels{nullptr};

[[gnu::noinline]] const Kernels& firstKernels() {
  const Kernels* k = bestKernels();
  gKernels.store(k, std::memory_order_relaxed);
  return *k;
}

inline const Kernels& kernels() {
  const Kernels* k = gKernels.load(std::memory_order_relaxed);
  return k != nullptr ? *k : firstKernels();
}

// ---- Candidate edges ------------------------------------------------------------

// Walks the edges of an n-vertex ring (n >= 1) chunk by chunk. Edge i runs
// from vertex i - 1 to vertex i; edge 0 is the closing edge from vertex n - 1.
// masksOf(base, len) gives the side masks of vertices base..base+len-1,
// lastLow/lastHigh the sides of vertex n - 1. countEdge(j, i) is called for
// each edge from j to i whose ends lie on opposite sides (one low, the other
// high) and returns 1 when that edge counts. Returns how many counted.
template <class MasksOf, class CountEdge>
int countEdges(int n, bool lastLow, bool lastHigh, MasksOf&& masksOf, CountEdge&& countEdge) {
  uint64_t carryLow = lastLow ? 1 : 0;
  uint64_t carryHigh = lastHigh ? 1 : 0;
  int count = 0;
  for (int base = 0; base < n; base += 64) {
    const int len = std::min(64, n - base);
    const SideMasks m = masksOf(base, len);
    // Bit k of the shifted masks is the side of the vertex before vertex k.
    const uint64_t prevLow = (m.low << 1) | carryLow;
    const uint64_t prevHigh = (m.high << 1) | carryHigh;
    uint64_t candidates = (m.low & prevHigh) | (prevLow & m.high);
    carryLow = (m.low >> (len - 1)) & 1;
    carryHigh = (m.high >> (len - 1)) & 1;
    while (candidates != 0) {
      const int i = base + std::countr_zero(candidates);
      candidates &= candidates - 1;
      count += countEdge(i == 0 ? n - 1 : i - 1, i);
    }
  }
  return count;
}

// The count of countEdge over the candidate edges of a shape's world ring,
// for a point at height py; kInclusive picks INPOLY's "low".
template <bool kInclusive, class CountEdge>
int countShapeEdges(const Kernels& k, const Vertex* v, int n, const Placement& p, double py,
                    CountEdge&& countEdge) {
  const double lastY = worldY(p, v[n - 1]);
  const bool lastLow = isLow<kInclusive>(lastY, py);
  const bool lastHigh = lastY >= py;
  Band band;
  if (n >= k.bandMinVertices && bandAround(p, py, band)) {
    return countEdges(
        n, lastLow, lastHigh, [&](int base, int len) { return k.shapeBand(v + base, len, p, band); }, countEdge);
  }
  const auto exact = kInclusive ? k.shapeInclusive : k.shapeStrict;
  return countEdges(
      n, lastLow, lastHigh, [&](int base, int len) { return exact(v + base, len, p, py); }, countEdge);
}

// POINTINPOLYGON's count on world coordinates xs, ys of an n-vertex ring.
int crossingsLeftWorld(const Kernels& k, const double* xs, const double* ys, int n, double px, double py) {
  return countEdges(
      n, ys[n - 1] < py, ys[n - 1] >= py,
      [&](int base, int len) { return k.worldStrict(ys + base, len, py); },
      [&](int j, int i) { return crossesLeft(xs[i], ys[i], xs[j], ys[j], px, py); });
}

// ---- Plumb lines ------------------------------------------------------------------

// The refresh's rule on world coordinates computed beforehand (xs[i], ys[i]
// for vertex i): start at vertex 0, replace on strictly less or greater, so
// NaN coordinates after vertex 0 are passed over.
void plumbLinesFrom(Polygon& shape, const double* xs, const double* ys) {
  double minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
  for (int32_t i = 1; i < shape.vertexCount; ++i) {
    if (xs[i] < minX) minX = xs[i];
    if (xs[i] > maxX) maxX = xs[i];
    if (ys[i] < minY) minY = ys[i];
    if (ys[i] > maxY) maxY = ys[i];
  }
  shape.plumbMinX = minX;
  shape.plumbMaxX = maxX;
  shape.plumbMinY = minY;
  shape.plumbMaxY = maxY;
}

void refreshPlumbLines(Polygon& shape, const Placement& p) {
  const Vertex* v = shape.vertices;
  double minX = worldX(p, v[0]);
  double maxX = minX;
  double minY = worldY(p, v[0]);
  double maxY = minY;
  for (int32_t i = 1; i < shape.vertexCount; ++i) {
    const double x = worldX(p, v[i]);
    const double y = worldY(p, v[i]);
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
  shape.plumbMinX = minX;
  shape.plumbMaxX = maxX;
  shape.plumbMinY = minY;
  shape.plumbMaxY = maxY;
}

bool inClosed(double v, double lo, double hi) { return lo <= v && v <= hi; }

// Closed intervals [aMin, aMax] and [bMin, bMax] overlap, touching included,
// tested as "an end of one lies within the other".
bool intervalsOverlap(double aMin, double aMax, double bMin, double bMax) {
  return inClosed(aMin, bMin, bMax) || inClosed(aMax, bMin, bMax) || inClosed(bMin, aMin, aMax) ||
         inClosed(bMax, aMin, aMax);
}

// Refreshes whichever of the two shapes have vertices; 1 when both have and
// their boxes overlap on both axes.
int32_t refreshAndCompareBoxes(Polygon& first, const Placement& pf, Polygon& second, const Placement& ps) {
  const bool firstHas = hasVertices(first);
  const bool secondHas = hasVertices(second);
  if (firstHas) refreshPlumbLines(first, pf);
  if (secondHas) refreshPlumbLines(second, ps);
  if (!firstHas || !secondHas) return 0;
  const bool x = intervalsOverlap(first.plumbMinX, first.plumbMaxX, second.plumbMinX, second.plumbMaxX);
  const bool y = intervalsOverlap(first.plumbMinY, first.plumbMaxY, second.plumbMinY, second.plumbMaxY);
  return x && y ? 1 : 0;
}

// ---- Vertex in shape ----------------------------------------------------------------

// 1 when one of m points lies inside the ring (xs, ys, ring layout) of n
// vertices by POINTINPOLYGON's rule. pointAt(k, px) returns point k's y and
// sets px.
//
// A point above the ring's highest y, or at or below its lowest, has no
// edge crossing its height (a crossing needs one end below the height and
// one at or above it; a NaN end is neither), so it is outside without a
// test. Points left or right of the span the bounds give are outside too
// (see RingBounds). Small tame rings take the small-ring kernel (a point
// within the heights of a tame ring has a tame height).
template <class PointAt>
int32_t anyInside(const double* xs, const double* ys, int32_t n, const detail::RingBounds& bounds, int32_t m,
                  PointAt&& pointAt) {
  const Kernels& k = kernels();
  const bool small = bounds.tame && n <= detail::kSmallRingMax;
  for (int32_t i = 0; i < m; ++i) {
    double px;
    const double py = pointAt(i, px);
    if (py > bounds.highestY || py <= bounds.lowestY || px < bounds.leftX || px > bounds.rightX) continue;
    const int crossings =
        small ? k.small->crossingsLeft(xs, ys, n, px, py) : crossingsLeftWorld(k, xs + 1, ys + 1, n, px, py);
    if (crossings & 1) return 1;
  }
  return 0;
}

// ---- Random colours ---------------------------------------------------------------

// splitmix64: small, fast, and well spread from any seed, including 0.
constexpr uint64_t kDefaultSeed = 0x5EED0F0C011DE5ULL;
uint64_t gRandomState = kDefaultSeed;

// A fraction in [0, 1) from the top 53 bits of the next output.
double nextFraction() {
  uint64_t z = (gRandomState += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

// An integer from 0 to 255: floor(fraction * 256), exact because 256 is a
// power of two.
uint32_t randomChannel() { return static_cast<uint32_t>(std::floor(nextFraction() * 256.0)); }

// Red, then green, then blue, alpha 0xFF.
raster::Colour randomOpaqueColour() {
  const uint32_t red = randomChannel();
  const uint32_t green = randomChannel();
  const uint32_t blue = randomChannel();
  return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

}  // namespace

namespace detail {

bool placeRing(const Polygon& shape, const Placement& p, double* xs, double* ys) {
  return kernels().small->place(shape.vertices, shape.vertexCount, p, xs, ys);
}

RingBounds boundsOf(const Polygon& shape, bool tame) {
  RingBounds b = {shape.plumbMinY, shape.plumbMaxY, -INFINITY, INFINITY, tame};
  if (tame) {
    // Every computed crossing lies within 8 rounding units (2^-50) of the
    // largest coordinate's magnitude of the box; the margin is 4 times that,
    // plus what underflow can lose.
    const double margin = std::max(std::fabs(shape.plumbMinX), std::fabs(shape.plumbMaxX)) * 0x1p-48 + 0x1p-1060;
    b.leftX = shape.plumbMinX - margin;
    b.rightX = shape.plumbMaxX + margin;
  }
  return b;
}

int32_t anyPointInside(const double* xs, const double* ys, int32_t n, const RingBounds& bounds, const double* pxs,
                       const double* pys, int32_t m) {
  // The points within the bounds are found first, 64 at a time, as a bit
  // mask without a branch per point (whether a point is near is as good as
  // random, so branching on it would be mispredicted often); only they are
  // tested.
  const Kernels& k = kernels();
  const bool small = bounds.tame && n <= kSmallRingMax;
  for (int32_t base = 0; base < m; base += 64) {
    uint64_t near = k.pointsNear(pxs + base, pys + base, std::min<int32_t>(64, m - base), bounds);
    while (near != 0) {
      const int32_t i = base + std::countr_zero(near);
      near &= near - 1;
      const int crossings = small ? k.small->crossingsLeft(xs, ys, n, pxs[i], pys[i])
                                  : crossingsLeftWorld(k, xs + 1, ys + 1, n, pxs[i], pys[i]);
      if (crossings & 1) return 1;
    }
  }
  return 0;
}

int selectCollisionKernels(int level) {
  const Kernels* k = bestKernels(level);
  gKernels.store(k, std::memory_order_relaxed);
  return k->level;
}
}  // namespace detail

// ---- Public operations ------------------------------------------------------------

void UPDATEPLUMBLINES(Polygon& shape) {
  if (!hasVertices(shape)) return;
  refreshPlumbLines(shape, placementOf(shape));
}

int32_t PLUMBLINEINTERSECTION(Polygon& first, Polygon& second) {
  const Placement pf = placementOf(first);
  const Placement ps = placementOf(second);
  return refreshAndCompareBoxes(first, pf, second, ps);
}

namespace {

// The point tests for shapes the small-shape kernels do not take: kept out
// of line so that the small shapes' path stays short.
[[gnu::noinline]] int32_t pointInPolygonGeneral(const Kernels& k, const Polygon& shape, const Placement& p,
                                                double px, double py) {
  const int n = shape.vertexCount;
  const Vertex* v = shape.vertices;
  const int crossings = countShapeEdges<false>(k, v, n, p, py, [&](int j, int i) {
    return crossesLeft(worldX(p, v[i]), worldY(p, v[i]), worldX(p, v[j]), worldY(p, v[j]), px, py);
  });
  return (crossings & 1) ? -1 : 0;
}

[[gnu::noinline]] int32_t inPolyGeneral(const Kernels& k, const Polygon& shape, const Placement& p, double px,
                                        double py) {
  const int n = shape.vertexCount;
  const Vertex* v = shape.vertices;
  // Candidate edge j -> i is INPOLY's edge from vertex j to its successor i,
  // so vertex j is the edge's first end.
  const int crossings = countShapeEdges<true>(k, v, n, p, py, [&](int j, int i) {
    return crossesRight(worldX(p, v[j]), worldY(p, v[j]), worldX(p, v[i]), worldY(p, v[i]), px, py);
  });
  return crossings & 1;
}

// Small shapes go through the small-shape kernel when the point's height is
// tame and (for the AVX kernel) so is the shape; else the general path.
inline bool smallShape(int most, const Polygon& shape, double py) {
  return shape.vertexCount <= most && !(std::fabs(py) >= detail::kTameHeight);
}

}  // namespace

int32_t POINTINPOLYGON(const Polygon& shape, const Vertex& point) {
  if (!hasVertices(shape)) return 0;
  const Placement p = placementHere(shape);
  const Kernels& k = kernels();
  if (smallShape(k.small->pointMax, shape, point.y)) {
    const int crossings = k.small->pointInPolygon(shape.vertices, shape.vertexCount, p, point.x, point.y);
    if (crossings >= 0) return (crossings & 1) ? -1 : 0;
  }
  return pointInPolygonGeneral(k, shape, p, point.x, point.y);
}

int32_t INPOLY(const Polygon& shape, const Vertex& point) {
  if (!hasVertices(shape)) return 0;
  const Placement p = placementHere(shape);
  const Kernels& k = kernels();
  if (smallShape(k.small->inPolyMax, shape, point.y)) {
    const int crossings = k.small->inPoly(shape.vertices, shape.vertexCount, p, point.x, point.y);
    if (crossings >= 0) return crossings & 1;
  }
  return inPolyGeneral(k, shape, p, point.x, point.y);
}

int32_t TESTCOLLISION(Polygon& first, Polygon& second) {
  const Placement pf = placementOf(first);
  const Placement ps = placementOf(second);
  // Ordinary shapes: both are placed once, into stack buffers, and their
  // plumb lines and the vertex-in-shape loop both work from there.
  constexpr int kSmallPair = 64;
  if (hasVertices(first) && hasVertices(second) && first.vertexCount <= kSmallPair &&
      second.vertexCount <= kSmallPair) {
    double fx[kSmallPair + 4], fy[kSmallPair + 4], sx[kSmallPair + 4], sy[kSmallPair + 4];
    const bool tame = detail::placeRing(first, pf, fx, fy);
    detail::placeRing(second, ps, sx, sy);
    plumbLinesFrom(first, fx + 1, fy + 1);
    plumbLinesFrom(second, sx + 1, sy + 1);
    if (!intervalsOverlap(first.plumbMinX, first.plumbMaxX, second.plumbMinX, second.plumbMaxX) ||
        !intervalsOverlap(first.plumbMinY, first.plumbMaxY, second.plumbMinY, second.plumbMaxY)) {
      return 0;
    }
    return detail::anyPointInside(fx, fy, first.vertexCount, detail::boundsOf(first, tame), sx + 1, sy + 1,
                                  second.vertexCount);
  }
  if (refreshAndCompareBoxes(first, pf, second, ps) == 0) return 0;

  // The first shape is tested once per vertex of the second: its world
  // coordinates are computed once, into a stack buffer for ordinary sizes.
  constexpr int kStackVertices = 256;
  const int n = first.vertexCount;
  double stackBuffer[2 * (kStackVertices + 4)];
  std::unique_ptr<double[]> heapBuffer;
  double* xs = stackBuffer;
  if (n > kStackVertices) {
    heapBuffer.reset(new (std::nothrow) double[2 * (static_cast<size_t>(n) + 4)]);
    xs = heapBuffer.get();
  }
  if (xs == nullptr) {
    // No memory for the world coordinates: each vertex is tested with the
    // point test itself, which places the shape on the fly (same answer).
    for (int32_t i = 0; i < second.vertexCount; ++i) {
      const Vertex w(worldX(ps, second.vertices[i]), worldY(ps, second.vertices[i]), 0, 0);
      if (POINTINPOLYGON(first, w) != 0) return 1;
    }
    return 0;
  }
  double* ys = xs + n + 4;
  const detail::RingBounds bounds = detail::boundsOf(first, detail::placeRing(first, pf, xs, ys));
  const Vertex* sv = second.vertices;
  return anyInside(xs, ys, n, bounds, second.vertexCount, [&](int32_t i, double& px) {
    const double py = worldY(ps, sv[i]);
    px = worldX(ps, sv[i]);
    return py;
  });
}

void RENDERPLUMLINES(const RenderTarget& target, const Polygon& shape) {
  const float minX = static_cast<float>(shape.plumbMinX);
  const float maxX = static_cast<float>(shape.plumbMaxX);
  const float minY = static_cast<float>(shape.plumbMinY);
  const float maxY = static_cast<float>(shape.plumbMaxY);
  const raster::Colour vertical = randomOpaqueColour();
  raster::drawLine(target.destination, minX, minY, minX, maxY, vertical);
  const raster::Colour horizontal = randomOpaqueColour();
  raster::drawLine(target.destination, minX, minY, maxX, minY, horizontal);
}

void RANDOMIZE(uint64_t seed) { gRandomState = seed; }

}  // namespace kestrum
