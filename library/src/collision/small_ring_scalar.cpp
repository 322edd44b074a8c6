// The plain scalar small-shape kernels (any processor): the exact per-edge
// rules over the ring layout, edge by edge.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "collision/candidate_edges.h"
#include "collision/edge_lanes.h"
#include "collision/edge_rules.h"
#include "collision/filter_kernels.h"
#include "collision/kernel_choice.h"
#include "collision/small_ring.h"

namespace kestrum::detail {

namespace {

// Shapes of up to these many vertices have every edge decided in arithmetic
// (found by measurement), for POINTINPOLYGON and for INPOLY. With the two
// lanes, INPOLY's larger shapes place every vertex first and decide only
// the edges that can count (countPlacedCandidates): fewer side tests, which
// for it costs more than the longer wait for the masks from 5 vertices on.
constexpr int kEveryEdgeMaxPoint = 8;
#ifdef KESTRUM_EDGE_LANES
constexpr int kEveryEdgeMaxInPoly = 4;
#else
constexpr int kEveryEdgeMaxInPoly = 6;
#endif

bool placeScalar(const Vertex* v, int n, const Placement& p, double* xs, double* ys) {
  bool allTame = true;
  for (int k = 0; k < n; ++k) {
    xs[k + 1] = worldX(p, v[k]);
    ys[k + 1] = worldY(p, v[k]);
    // Both tests every time, without a branch.
    allTame &= static_cast<int>(isTame(xs[k + 1])) & static_cast<int>(isTame(ys[k + 1]));
  }
  closeRing(xs, ys, n);
  return allTame;
}

// Edge k runs from vertex k - 1 (layout entry k) to vertex k (entry k + 1):
// for POINTINPOLYGON j = entry k, i = entry k + 1.
int crossingsLeftScalar(const double* xs, const double* ys, int n, double px, double py) {
  int count = 0;
  for (int k = 0; k < n; ++k) count += crossesLeft(xs[k + 1], ys[k + 1], xs[k], ys[k], px, py);
  return count;
}

// One point against a shape of a few vertices: every edge decided in
// arithmetic, with no branch on the data (but INPOLY's rare edge within a
// few roundings of the point). For so few edges this costs less than the
// masks' loop over the candidate edges and its mispredicted exit.
#ifdef KESTRUM_EDGE_LANES
// Two edges a step: lane l of a step at k is the edge from vertex k + l - 1
// to vertex k + l, its first end taken from the step before (for the first
// step, the last vertex). A lone last vertex fills both lanes; its second
// lane is not counted. The count stays in the lanes (a set lane is -1) until
// the end.
template <bool kInPoly>
[[gnu::always_inline]] inline int countEveryEdge(const Vertex* v, int n, const Placement& p, double px,
                                                double py) {
  const __m128d vpx = _mm_set1_pd(px), vpy = _mm_set1_pd(py);
  __m128d prevX = _mm_set1_pd(worldX(p, v[n - 1])), prevY = _mm_set1_pd(worldY(p, v[n - 1]));
  __m128i count = _mm_setzero_si128();
  for (int k = 0; k < n; k += 2) {
    const __m128d a = _mm_loadu_pd(&v[k].x);
    const bool pair = k + 1 < n;
    const __m128d b = pair ? _mm_loadu_pd(&v[k + 1].x) : a;
    __m128d wx, wy;
    place2(a, b, p, wx, wy);
    const __m128d xa = _mm_shuffle_pd(prevX, wx, 1), ya = _mm_shuffle_pd(prevY, wy, 1);
    const __m128d lanes = _mm_castsi128_pd(_mm_set_epi64x(pair ? -1 : 0, -1));
    count = _mm_sub_epi64(count, _mm_castpd_si128(countedLanes<kInPoly>(xa, ya, wx, wy, vpx, vpy, lanes)));
    prevX = wx;
    prevY = wy;
  }
  return _mm_cvtsi128_si32(count) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(count, count));
}

// Shapes of up to this many vertices are placed whole first (below).
constexpr int kPlacedMax = 16;

// One point against a shape of up to kPlacedMax vertices: every vertex
// placed, two a step, into a small ring on the stack (ring layout: entry 0
// the last vertex, entry k + 1 vertex k, so edge k runs from entry k to
// entry k + 1) with the sides of the point's height as bit masks on the
// way; then only the edges whose ends lie on opposite sides are decided,
// two at a time in lanes, from the ring. A convex shape has two such edges
// or none, so this is one step of the rule, where deciding every edge takes
// one per two edges. The rules give 0 for every edge left out, so the count
// is theirs.
template <bool kInPoly>
[[gnu::always_inline]] inline int countPlacedCandidates(const Vertex* v, int n, const Placement& p, double px,
                                                       double py) {
  alignas(16) double xs[kPlacedMax + 2], ys[kPlacedMax + 2];
  const __m128d vpx = _mm_set1_pd(px), vpy = _mm_set1_pd(py);
  uint64_t low = 0, high = 0;
  for (int k = 0; k < n; k += 2) {
    // A lone last vertex fills both lanes; its second lane's bits lie
    // beyond the ring and are masked off below.
    const __m128d a = _mm_loadu_pd(&v[k].x);
    const __m128d b = k + 1 < n ? _mm_loadu_pd(&v[k + 1].x) : a;
    __m128d wx, wy;
    place2(a, b, p, wx, wy);
    _mm_storeu_pd(xs + k + 1, wx);
    _mm_storeu_pd(ys + k + 1, wy);
    low |= static_cast<uint64_t>(_mm_movemask_pd(kInPoly ? _mm_cmple_pd(wy, vpy) : _mm_cmplt_pd(wy, vpy))) << k;
    if constexpr (kInPoly) high |= static_cast<uint64_t>(_mm_movemask_pd(_mm_cmpge_pd(wy, vpy))) << k;
  }
  xs[0] = xs[n];
  ys[0] = ys[n];
  // Bit k: edge k, from vertex k - 1 (the last for k = 0) to vertex k.
  const uint64_t ring = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  low &= ring;
  const uint64_t prevLow = ((low << 1) | (low >> (n - 1))) & ring;
  uint64_t candidates;
  if constexpr (kInPoly) {
    high &= ring;
    const uint64_t prevHigh = ((high << 1) | (high >> (n - 1))) & ring;
    candidates = (low & prevHigh) | (prevLow & high);
  } else {
    candidates = low ^ prevLow;
  }
  __m128i count = _mm_setzero_si128();
  // The first two are decided whether they exist or not (a missing one
  // takes edge 0 and is not counted), so two or none run one step with no
  // branch on how many there were.
  do {
    const int64_t has1 = candidates != 0;
    const int i1 = std::countr_zero(candidates) & 63;
    candidates &= candidates - 1;
    const int64_t has2 = candidates != 0;
    const int i2 = std::countr_zero(candidates) & 63;
    candidates &= candidates - 1;
    const __m128d xa = _mm_set_pd(xs[i2], xs[i1]), ya = _mm_set_pd(ys[i2], ys[i1]);
    const __m128d xb = _mm_set_pd(xs[i2 + 1], xs[i1 + 1]), yb = _mm_set_pd(ys[i2 + 1], ys[i1 + 1]);
    const __m128d lanes = _mm_castsi128_pd(_mm_set_epi64x(-has2, -has1));
    count = _mm_sub_epi64(count, _mm_castpd_si128(countedLanes<kInPoly>(xa, ya, xb, yb, vpx, vpy, lanes)));
  } while (candidates != 0);
  return _mm_cvtsi128_si32(count) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(count, count));
}
#else
// The same edge by edge by the rules' own divisions; an edge the rule does
// not divide for divides harmless numbers instead, and is not counted. The
// selects are conditional expressions, which compilers for WebAssembly and
// ARM usually make into select instructions.
template <bool kInPoly>
[[gnu::always_inline]] inline int countEveryEdge(const Vertex* v, int n, const Placement& p, double px,
                                                double py) {
  double xa = worldX(p, v[n - 1]), ya = worldY(p, v[n - 1]);
  int count = 0;
  for (int k = 0; k < n; ++k) {
    const double xb = worldX(p, v[k]), yb = worldY(p, v[k]);
    if constexpr (kInPoly) {
      const bool swap = ya > yb;
      const double x1 = swap ? xb : xa, y1 = swap ? yb : ya;
      const double x2 = swap ? xa : xb, y2 = swap ? ya : yb;
      const int inRange = static_cast<int>(y1 <= py) & static_cast<int>(py <= y2) &
                          (static_cast<int>(x1 > px) | static_cast<int>(x2 > px));
      const int vertical = static_cast<int>(x1 == x2);
      const int divides = inRange & (vertical ^ 1) & static_cast<int>(y1 != y2);
      const double m = (divides != 0 ? y2 - y1 : 1.0) / (divides != 0 ? x2 - x1 : 1.0);
      const double x = (divides != 0 ? py - y1 : 0.0) / m + x1;
      count += inRange & (vertical | (divides & static_cast<int>(x > px)));
    } else {
      const int crosses = (static_cast<int>(yb < py) & static_cast<int>(ya >= py)) |
                          (static_cast<int>(ya < py) & static_cast<int>(yb >= py));
      const double t = (py - yb) / (crosses != 0 ? ya - yb : 1.0);
      count += crosses & static_cast<int>((xa - xb) * t + xb < px);
    }
    xa = xb;
    ya = yb;
  }
  return count;
}
#endif

// Which side of the point's height a vertex lies on: low is below it (for
// INPOLY, at or below it), high at or above it.
template <bool kInPoly>
struct VertexSides {
  Placement p;
  double py;

  void operator()(const Vertex& v, uint64_t& low, uint64_t& high) const {
    const double y = worldY(p, v);
    low = kInPoly ? y <= py : y < py;
    high = y >= py;
  }
};

// The side masks of v[0..len-1], len <= 64 (bit k for vertex k), four
// vertices a step: each step's bits are put together apart from the masks,
// so the masks do not wait on each other vertex by vertex.
template <bool kInPoly, class Sides>
SideMasks chunkMasksPlain(const Vertex* v, int len, const Sides& sides) {
  uint64_t low = 0, high = 0;
  int k = 0;
  for (; k + 4 <= len; k += 4) {
    uint64_t l0, l1, l2, l3, h0, h1, h2, h3;
    sides(v[k], l0, h0);
    sides(v[k + 1], l1, h1);
    sides(v[k + 2], l2, h2);
    sides(v[k + 3], l3, h3);
    low |= (l0 | (l1 << 1) | (l2 << 2) | (l3 << 3)) << k;
    if constexpr (kInPoly) high |= (h0 | (h1 << 1) | (h2 << 2) | (h3 << 3)) << k;
  }
  for (; k < len; ++k) {
    uint64_t l, h;
    sides(v[k], l, h);
    low |= l << k;
    if constexpr (kInPoly) high |= h << k;
  }
  return {low, high};
}

#ifdef __SSE2__
// The same masks two vertices at a time in the two lanes every x86-64
// processor has. The lanes do exactly the scalar operations (no contraction
// into fused multiply-adds), so the heights and their comparisons are the
// same bit for bit.
template <bool kInPoly>
SideMasks chunkMasks(const Vertex* v, int len, const VertexSides<kInPoly>& sides) {
  const __m128d s = _mm_set1_pd(sides.p.s), c = _mm_set1_pd(sides.p.c);
  const __m128d scale = _mm_set1_pd(sides.p.scale), y0 = _mm_set1_pd(sides.p.y);
  const __m128d py = _mm_set1_pd(sides.py);
  uint64_t low = 0, high = 0;
  int k = 0;
  for (; k + 2 <= len; k += 2) {
    const __m128d a = _mm_loadu_pd(&v[k].x), b = _mm_loadu_pd(&v[k + 1].x);  // (x, y) of each
    const __m128d xs = _mm_unpacklo_pd(a, b), ys = _mm_unpackhi_pd(a, b);
    const __m128d ry = _mm_add_pd(_mm_mul_pd(s, xs), _mm_mul_pd(c, ys));
    const __m128d y = _mm_add_pd(_mm_mul_pd(scale, ry), y0);
    const __m128d lowLanes = kInPoly ? _mm_cmple_pd(y, py) : _mm_cmplt_pd(y, py);
    const __m128d highLanes = _mm_cmpge_pd(y, py);
    low |= static_cast<uint64_t>(_mm_movemask_pd(lowLanes)) << k;
    if constexpr (kInPoly) high |= static_cast<uint64_t>(_mm_movemask_pd(highLanes)) << k;
  }
  if (k < len) {
    uint64_t l, h;
    sides(v[k], l, h);
    low |= l << k;
    if constexpr (kInPoly) high |= h << k;
  }
  return {low, high};
}
#else
template <bool kInPoly, class Sides>
SideMasks chunkMasks(const Vertex* v, int len, const Sides& sides) {
  return chunkMasksPlain<kInPoly>(v, len, sides);
}
#endif

// One point against a shape of any size, without a branch per edge: the
// vertices' sides of the point's height, 64 at a time, as bit masks; an edge
// can only count when its ends lie on opposite sides, and the masks give
// those edges at once. Only they (a handful per point) are placed in full and
// go through the exact rule: POINTINPOLYGON's division (few edges, so cheaper
// than the side test), INPOLY's side test that divides only for edges passing
// within a few roundings of the point. The rules give 0 for every edge left
// out, so the count is theirs.
//
// POINTINPOLYGON needs one mask: an edge counts only if one end is below the
// height and the other at or above it, so only edges whose ends differ in
// "below" can; an edge with a NaN end (not below, yet not at or above) gives
// a NaN crossing, which never counts.
template <bool kInPoly, class Sides>
int countMasked(const Vertex* v, int n, const Placement& p, double px, double py, const Sides& sides) {
  uint64_t carryLow, carryHigh;
  sides(v[n - 1], carryLow, carryHigh);
  int count = 0;
  for (int base = 0; base < n; base += 64) {
    const int len = std::min(64, n - base);
    const SideMasks m = chunkMasks<kInPoly>(v + base, len, sides);
    // Bit k of the shifted masks is the side of the vertex before vertex
    // base + k.
    const uint64_t prevLow = (m.low << 1) | carryLow;
    uint64_t candidates;
    if constexpr (kInPoly) {
      candidates = (m.low & ((m.high << 1) | carryHigh)) | (prevLow & m.high);
      carryHigh = (m.high >> (len - 1)) & 1;
    } else {
      candidates = (m.low ^ prevLow) & (len == 64 ? ~uint64_t{0} : (uint64_t{1} << len) - 1);
    }
    carryLow = (m.low >> (len - 1)) & 1;
    // Edge by edge: taking the candidates two at a time in lanes
    // (countCandidateEdges) measured slower here, for both tests.
    while (candidates != 0) {
      const int i = base + std::countr_zero(candidates);
      candidates &= candidates - 1;
      const int j = i == 0 ? n - 1 : i - 1;
      const double xi = worldX(p, v[i]), yi = worldY(p, v[i]);
      const double xj = worldX(p, v[j]), yj = worldY(p, v[j]);
      if constexpr (kInPoly) {
        // INPOLY's edge runs from vertex j to i.
        count += spanningEdgeRight(xj, yj, xi, yi, px, py);
      } else {
        // POINTINPOLYGON's edge runs from j (its start) to i (its end).
        count += crossingEdgeLeftDivided(xi, yi, xj, yj, px, py);
      }
    }
  }
  return count;
}

#ifdef KESTRUM_EDGE_LANES
// Shapes of 17 to 64 vertices: the masks from the heights alone, then the
// candidate edges placed and decided two at a time in lanes
// (countCandidateEdges), the first two without a branch on how many there
// are. Placing every vertex first costs more than it saves for them.
template <bool kInPoly>
[[gnu::noinline]] int countMaskedInLanes(const Vertex* v, int n, const Placement& p, double px, double py) {
  const VertexSides<kInPoly> sides{p, py};
  const SideMasks m = chunkMasks<kInPoly>(v, n, sides);
  const int last = n - 1;
  const uint64_t prevLow = (m.low << 1) | ((m.low >> last) & 1);
  uint64_t candidates;
  if constexpr (kInPoly) {
    const uint64_t prevHigh = (m.high << 1) | ((m.high >> last) & 1);
    candidates = (m.low & prevHigh) | (prevLow & m.high);
  } else {
    candidates = (m.low ^ prevLow) & (n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1);
  }
  return countCandidateEdges<kInPoly>(candidates, 0, v, n, p, px, py);
}
#endif

template <bool kInPoly>
[[gnu::noinline]] int countPointScalar(const Vertex* v, int n, const Placement& p, double px, double py) {
  if (n <= (kInPoly ? kEveryEdgeMaxInPoly : kEveryEdgeMaxPoint)) return countEveryEdge<kInPoly>(v, n, p, px, py);
  return countMasked<kInPoly>(v, n, p, px, py, VertexSides<kInPoly>{p, py});
}

// A whole plain point test: the placement, the checks and the kernel above
// in one function, for every shape size (the kernels take any), when the
// point's height is tame; else the general path.
template <bool kInPoly>
int32_t pointTestPlain(const Kernels& k, const Polygon& shape, const Vertex& point) {
  if (!hasVertices(shape)) return 0;
  const Placement p = placementOf(shape);
  if (!(std::fabs(point.y) >= kTameHeight)) {
    // By size (found by measurement): every edge decided, in this function;
    // with the two lanes, the whole shape placed first and the edges that
    // can count decided, also here; the masks and candidate edges in lanes;
    // beyond 64 vertices the masks 64 at a time and the candidates edge by
    // edge.
    const int n = shape.vertexCount;
    int crossings;
    if (n <= (kInPoly ? kEveryEdgeMaxInPoly : kEveryEdgeMaxPoint)) {
      crossings = countEveryEdge<kInPoly>(shape.vertices, n, p, point.x, point.y);
#ifdef KESTRUM_EDGE_LANES
    } else if (n <= kPlacedMax) {
      crossings = countPlacedCandidates<kInPoly>(shape.vertices, n, p, point.x, point.y);
    } else if (n <= 64) {
      crossings = countMaskedInLanes<kInPoly>(shape.vertices, n, p, point.x, point.y);
#endif
    } else {
      crossings = countPointScalar<kInPoly>(shape.vertices, n, p, point.x, point.y);
    }
    if constexpr (kInPoly) {
      return crossings & 1;
    } else {
      return (crossings & 1) ? -1 : 0;
    }
  }
  if constexpr (kInPoly) {
    return inPolyBeyondSmall(k, shape, p, point.x, point.y);
  } else {
    return pointInPolygonBeyondSmall(k, shape, p, point.x, point.y);
  }
}

}  // namespace

int32_t pointInPolygonPlain(const Kernels& k, const Polygon& shape, const Vertex& point) {
  return pointTestPlain<false>(k, shape, point);
}

int32_t inPolyPlain(const Kernels& k, const Polygon& shape, const Vertex& point) {
  return pointTestPlain<true>(k, shape, point);
}

const SmallRingKernels kSmallRingScalar = {placeScalar, crossingsLeftScalar, countPointScalar<false>,
                                           countPointScalar<true>, kSmallPointMaxScalar, kSmallInPolyMaxScalar};

}  // namespace kestrum::detail
