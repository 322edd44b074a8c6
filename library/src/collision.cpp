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
// TESTCOLLISION computes the first shape's world coordinates once and runs
// the same two passes over them for each vertex of the second shape.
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

#include "kestrum/kestrum.h"
#include "raster/draw.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KESTRUM_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace kestrum {

namespace detail {
// Test hook, deliberately not in the public header: level 0 restricts the
// filter pass to the plain scalar kernel, any other level lets it use the
// vector kernel when the processor supports one. Returns 1 when the vector
// kernel is in use afterwards, else 0. Lets the tests run both kernels on
// one machine.
int selectCollisionKernels(int level);
}  // namespace detail

namespace {

// ---- World placement ----------------------------------------------------------

// A shape's mapping to the world: sine and cosine of its angle, its scale and
// its origin.
struct Placement {
  double s;
  double c;
  double scale;
  double x;
  double y;
};

// sin and cos cost more than a whole test of a small shape, and callers
// test many points against one shape, or one shape against many. The last
// two angles seen by this thread are remembered with their sine and cosine
// (keyed on the angle's bits, so -0.0 and NaN are kept apart correctly).
// The values are the ones std::sin and std::cos return, so nothing changes
// but the time.
struct AngleMemo {
  uint64_t bits[2];
  double s[2];
  double c[2];
  uint8_t filled;  // bit k: slot k holds a value
  uint8_t next;    // slot to replace on a miss
};
thread_local AngleMemo tAngleMemo = {};

Placement placementOf(const Polygon& shape) {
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

inline double worldX(const Placement& p, const Vertex& v) {
  const double rx = p.c * v.x - p.s * v.y;
  return p.scale * rx + p.x;
}

// The rotated height ry of a vertex, and the world y made from it: worldY
// split in its two steps.
inline double rotatedY(const Placement& p, const Vertex& v) { return p.s * v.x + p.c * v.y; }
inline double worldYFromRotated(const Placement& p, double ry) { return p.scale * ry + p.y; }

inline double worldY(const Placement& p, const Vertex& v) { return worldYFromRotated(p, rotatedY(p, v)); }

bool hasVertices(const Polygon& shape) { return shape.vertexCount > 0 && shape.vertices != nullptr; }

// ---- Exact per-edge rules -----------------------------------------------------

// POINTINPOLYGON's edge from vertex j to vertex i: 1 when it crosses the
// point's height (a vertex at that height counts as above it) at an x
// strictly left of the point. The divisor is never zero: a crossing edge has
// ends at different heights.
//
// The side tests are combined with & and | rather than && and ||: edges that
// cross go up and down in turn, so branching on each test would be
// mispredicted half of the time, while the combined test is almost always
// true for the candidate edges this is called for.
inline int crossesLeft(double xi, double yi, double xj, double yj, double px, double py) {
  if (((yi < py) & (yj >= py)) | ((yj < py) & (yi >= py))) {
    const double t = (py - yi) / (yj - yi);
    return (xj - xi) * t + xi < px ? 1 : 0;
  }
  return 0;
}

// INPOLY's edge from (xa, ya) to (xb, yb): ends ordered by height (swapped
// only when the first is higher), an inclusive height range, and a crossing
// strictly right of the point.
//
// A horizontal edge (equal heights, different x) within the range lies at
// the point's height, so the crossing (py - y1) / m + x1 would be 0 / +-0
// (or 0 / NaN, or inf - inf over something), which is not a number and never
// compares greater. It is therefore decided as "not counted" before any
// division: same answer, no NaN, no floating-point flag raised.
//
// As in crossesLeft, the ordering (a select, not a branch) and the range
// test avoid branches that would follow the edges' alternating directions.
inline int crossesRight(double xa, double ya, double xb, double yb, double px, double py) {
  const bool swap = ya > yb;
  const double x1 = swap ? xb : xa, y1 = swap ? yb : ya;
  const double x2 = swap ? xa : xb, y2 = swap ? ya : yb;
  if ((y1 <= py) & (py <= y2) & ((x1 > px) | (x2 > px))) {
    if (x1 == x2) return 1;   // vertical or zero-length edge
    if (y1 == y2) return 0;   // horizontal edge: NaN crossing, never counted
    const double m = (y2 - y1) / (x2 - x1);
    return (py - y1) / m + x1 > px ? 1 : 0;
  }
  return 0;
}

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

#endif  // KESTRUM_X86_KERNELS

struct Kernels {
  SideMasks (*shapeStrict)(const Vertex*, int, const Placement&, double);
  SideMasks (*shapeInclusive)(const Vertex*, int, const Placement&, double);
  SideMasks (*shapeBand)(const Vertex*, int, const Placement&, const Band&);
  SideMasks (*worldStrict)(const double*, int, double);
  int vector;  // 1 for a vector kernel
};

constexpr Kernels kScalarKernels = {shapeMasksScalar<false>, shapeMasksScalar<true>, shapeBandScalar,
                                    worldMasksScalar, 0};
#ifdef KESTRUM_X86_KERNELS
constexpr Kernels kAvxKernels = {shapeMasksAvx<false>, shapeMasksAvx<true>, shapeBandAvx, worldMasksAvx, 1};
#endif

const Kernels* bestKernels() {
#ifdef KESTRUM_X86_KERNELS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx")) return &kAvxKernels;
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

// Below this many vertices finding the band costs more than it saves.
constexpr int kBandMinVertices = 24;

// The count of countEdge over the candidate edges of a shape's world ring,
// for a point at height py; kInclusive picks INPOLY's "low".
template <bool kInclusive, class CountEdge>
int countShapeEdges(const Kernels& k, const Vertex* v, int n, const Placement& p, double py,
                    CountEdge&& countEdge) {
  const double lastY = worldY(p, v[n - 1]);
  const bool lastLow = isLow<kInclusive>(lastY, py);
  const bool lastHigh = lastY >= py;
  Band band;
  if (n >= kBandMinVertices && bandAround(p, py, band)) {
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
int selectCollisionKernels(int level) {
  const Kernels* k = level == 0 ? &kScalarKernels : bestKernels();
  gKernels.store(k, std::memory_order_relaxed);
  return k->vector;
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

int32_t POINTINPOLYGON(const Polygon& shape, const Vertex& point) {
  if (!hasVertices(shape)) return 0;
  const int n = shape.vertexCount;
  const Vertex* v = shape.vertices;
  const Placement p = placementOf(shape);
  const Kernels& k = kernels();
  const double px = point.x;
  const double py = point.y;
  const int crossings = countShapeEdges<false>(k, v, n, p, py, [&](int j, int i) {
    return crossesLeft(worldX(p, v[i]), worldY(p, v[i]), worldX(p, v[j]), worldY(p, v[j]), px, py);
  });
  return (crossings & 1) ? -1 : 0;
}

int32_t INPOLY(const Polygon& shape, const Vertex& point) {
  if (!hasVertices(shape)) return 0;
  const int n = shape.vertexCount;
  const Vertex* v = shape.vertices;
  const Placement p = placementOf(shape);
  const Kernels& k = kernels();
  const double px = point.x;
  const double py = point.y;
  // Candidate edge j -> i is INPOLY's edge from vertex j to its successor i,
  // so vertex j is the edge's first end.
  const int crossings = countShapeEdges<true>(k, v, n, p, py, [&](int j, int i) {
    return crossesRight(worldX(p, v[j]), worldY(p, v[j]), worldX(p, v[i]), worldY(p, v[i]), px, py);
  });
  return crossings & 1;
}

int32_t TESTCOLLISION(Polygon& first, Polygon& second) {
  const Placement pf = placementOf(first);
  const Placement ps = placementOf(second);
  if (refreshAndCompareBoxes(first, pf, second, ps) == 0) return 0;

  // The first shape is tested once per vertex of the second: its world
  // coordinates are computed once, into a stack buffer for ordinary sizes.
  constexpr int kStackVertices = 256;
  const int n = first.vertexCount;
  double stackBuffer[2 * kStackVertices];
  std::unique_ptr<double[]> heapBuffer;
  double* xs = stackBuffer;
  if (n > kStackVertices) {
    heapBuffer.reset(new (std::nothrow) double[2 * static_cast<size_t>(n)]);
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
  double* ys = xs + n;
  for (int i = 0; i < n; ++i) {
    xs[i] = worldX(pf, first.vertices[i]);
    ys[i] = worldY(pf, first.vertices[i]);
  }

  // A vertex above the first shape's highest y, or at or below its lowest,
  // has no edge of it crossing its height (a crossing needs one end below
  // the height and one at or above it; a NaN end is neither), so it is
  // outside without a test. Only y allows this shortcut: a crossing's
  // computed x may stray past the box's x extent by rounding.
  const double lowestY = first.plumbMinY;
  const double highestY = first.plumbMaxY;
  const Kernels& k = kernels();
  for (int32_t i = 0; i < second.vertexCount; ++i) {
    const double py = worldY(ps, second.vertices[i]);
    if (py > highestY || py <= lowestY) continue;
    const double px = worldX(ps, second.vertices[i]);
    if (crossingsLeftWorld(k, xs, ys, n, px, py) & 1) return 1;
  }
  return 0;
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
