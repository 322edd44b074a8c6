// Distances of points to chords, the measure every simplification pass
// shares. Distance to the chord's segment (not its line) keeps both
// directions of the Hausdorff bound: the original points between the chord's
// ends lie within tolerance of the segment, so the whole original stretch
// does (distance to a segment is convex along each original segment); and
// the stretch, running continuously from one end of the chord to the other,
// passes every point of the chord at a perpendicular distance no larger.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "exact_predicates.h"
#include "simplify_work.h"

namespace kestrum::geometry {

namespace {

// The squared distance from points to one chord, with the chord's own
// quantities worked out once: the division by its squared length becomes a
// multiplication, the same one for every point, so a whole pass over a
// chord's points has no division in it.
struct ChordMeasure {
  double ax, ay, dx, dy, inverseLength2;

  ChordMeasure(const Point& a, const Point& b) : ax(a.x), ay(a.y), dx(b.x - a.x), dy(b.y - a.y) {
    const double length2 = dx * dx + dy * dy;
    inverseLength2 = length2 > 0.0 ? 1.0 / length2 : 0.0;
  }

  double squaredDistance(const Point& p) const {
    const double px = p.x - ax, py = p.y - ay;
    // Clamped by min and max, which compile to single instructions: a
    // branch per point here mispredicts wherever points fall beyond the
    // chord's ends now and then, as around a traced outline's corners.
    const double t = std::min(std::max((px * dx + py * dy) * inverseLength2, 0.0), 1.0);
    const double ex = px - t * dx, ey = py - t * dy;
    return ex * ex + ey * ey;
  }
};

// N doubles (or N 64-bit integers) worked on together. Two fill one SSE2
// register, which every x86-64 has; four fill one AVX2 register, used
// where the processor has it (see Lanes4 below). Every lane is computed
// with the same IEEE operations, in the same order, as the scalar
// squaredDistance, so the answers do not depend on which is used.
template <int N>
struct Lanes;
template <>
struct Lanes<2> {
  typedef double Doubles __attribute__((vector_size(16)));
  typedef int64_t Ints __attribute__((vector_size(16)));
};
template <>
struct Lanes<4> {
  typedef double Doubles __attribute__((vector_size(32)));
  typedef int64_t Ints __attribute__((vector_size(32)));
};

// Points p[0 .. N - 1] split into their x and y coordinates.
template <int N>
[[gnu::always_inline]] inline void loadPoints(const Point* p, typename Lanes<N>::Doubles& xs,
                                              typename Lanes<N>::Doubles& ys) {
  typename Lanes<N>::Doubles first, second;
  std::memcpy(&first, p, sizeof first);
  std::memcpy(&second, p + N / 2, sizeof second);
  if constexpr (N == 2) {
#if defined(__clang__)
    xs = __builtin_shufflevector(first, second, 0, 2);
    ys = __builtin_shufflevector(first, second, 1, 3);
#else
    xs = __builtin_shuffle(first, second, typename Lanes<2>::Ints{0, 2});
    ys = __builtin_shuffle(first, second, typename Lanes<2>::Ints{1, 3});
#endif
  } else {
#if defined(__clang__)
    xs = __builtin_shufflevector(first, second, 0, 2, 4, 6);
    ys = __builtin_shufflevector(first, second, 1, 3, 5, 7);
#else
    xs = __builtin_shuffle(first, second, typename Lanes<4>::Ints{0, 2, 4, 6});
    ys = __builtin_shuffle(first, second, typename Lanes<4>::Ints{1, 3, 5, 7});
#endif
  }
}

// The squared distances of N points to the chord: squaredDistance's
// operations lane by lane (std::max(v, 0.0) is v < 0.0 ? 0.0 : v, and
// std::min(v, 1.0) is 1.0 < v ? 1.0 : v), so each lane is bit for bit the
// scalar answer. Given back through a reference, and always inlined: a
// vector passed by value would depend on the instruction set the caller
// was built for.
template <int N>
[[gnu::always_inline]] inline void squaredDistances(const ChordMeasure& c, const typename Lanes<N>::Doubles& xs,
                                                    const typename Lanes<N>::Doubles& ys,
                                                    typename Lanes<N>::Doubles& distances) {
  typedef typename Lanes<N>::Doubles D;
  const D zero = {}, one = zero + 1.0;
  const D px = xs - c.ax, py = ys - c.ay;
  const D along = (px * c.dx + py * c.dy) * c.inverseLength2;
  const D low = along < zero ? zero : along;
  const D t = one < low ? one : low;
  const D ex = px - t * c.dx, ey = py - t * c.dy;
  distances = ex * ex + ey * ey;
}

// The squared distance to one point, in the shape of ChordMeasure.
struct PointMeasure {
  double ax, ay;

  explicit PointMeasure(const Point& a) : ax(a.x), ay(a.y) {}

  double squaredDistance(const Point& p) const {
    const double dx = p.x - ax, dy = p.y - ay;
    return dx * dx + dy * dy;
  }

  template <int N>
  [[gnu::always_inline]] void squaredDistances(const typename Lanes<N>::Doubles& xs,
                                               const typename Lanes<N>::Doubles& ys,
                                               typename Lanes<N>::Doubles& distances) const {
    const typename Lanes<N>::Doubles dx = xs - ax, dy = ys - ay;
    distances = dx * dx + dy * dy;
  }
};

// ChordMeasure's lanes as a member, as farthestLanes calls them.
struct ChordLanes : ChordMeasure {
  using ChordMeasure::ChordMeasure;

  template <int N>
  [[gnu::always_inline]] void squaredDistances(const typename Lanes<N>::Doubles& xs,
                                               const typename Lanes<N>::Doubles& ys,
                                               typename Lanes<N>::Doubles& distances) const {
    geometry::squaredDistances<N>(*this, xs, ys, distances);
  }
};

// Whether every point strictly between i and k lies within tolerance of the
// chord (a positive tolerance), N points at a time, stopping at the first N
// with one too far; the points left over one by one.
template <int N>
[[gnu::always_inline]] inline bool pointsFit(const std::vector<Point>& points, uint32_t i, uint32_t k,
                                             double toleranceSquared) {
  const ChordMeasure chord(points[i], points[k]);
  uint32_t m = i + 1;
  for (; m + N <= k; m += N) {
    typename Lanes<N>::Doubles xs, ys, d;
    loadPoints<N>(&points[m], xs, ys);
    squaredDistances<N>(chord, xs, ys, d);
    const typename Lanes<N>::Ints far = d > toleranceSquared;
    int64_t any = 0;
    for (int lane = 0; lane < N; ++lane) any |= far[lane];
    if (any != 0) return false;
  }
  for (; m < k; ++m) {
    if (chord.squaredDistance(points[m]) > toleranceSquared) return false;
  }
  return true;
}

// The point between i and k farthest from the chord (the first of equals),
// its squared distance in farthestDistance. N points at a time: each lane
// keeps its own farthest (the first of its equals, by a strict comparison),
// the lanes are then joined by distance and, among equals, by the lowest
// index, and the points left over are compared one by one after. That
// picks the same point as one scalar pass from i + 1 to k.
// Measure is the chord's (ChordMeasure) or a point's own (PointMeasure):
// the points looked at are begin .. end - 1.
template <int N, typename Measure>
[[gnu::always_inline]] inline uint32_t farthestLanes(const std::vector<Point>& points, const Measure& chord,
                                                     uint32_t begin, uint32_t end, double& farthestDistance) {
  typedef typename Lanes<N>::Doubles D;
  typedef typename Lanes<N>::Ints I;
  const uint32_t k = end;
  uint32_t best = begin;
  double bestDistance = -1.0;
  uint32_t m = begin;
  if (k - m >= 2 * N) {
    const int64_t start = m;
    D laneDistance;
    I laneIndex, index;
    for (int lane = 0; lane < N; ++lane) {
      laneDistance[lane] = -1.0;
      laneIndex[lane] = start;
      index[lane] = start + lane;
    }
    for (; m + N <= k; m += N) {
      D xs, ys, d;
      loadPoints<N>(&points[m], xs, ys);
      chord.template squaredDistances<N>(xs, ys, d);
      const I farther = d > laneDistance;
      laneDistance = farther ? d : laneDistance;
      laneIndex = farther ? index : laneIndex;
      index += N;
    }
    for (int lane = 0; lane < N; ++lane) {
      const double d = laneDistance[lane];
      const uint32_t at = static_cast<uint32_t>(laneIndex[lane]);
      if (d > bestDistance || (d == bestDistance && at < best)) {
        bestDistance = d;
        best = at;
      }
    }
  }
  for (; m < k; ++m) {
    const double d = chord.squaredDistance(points[m]);
    if (d > bestDistance) {
      bestDistance = d;
      best = m;
    }
  }
  farthestDistance = bestDistance;
  return best;
}

// Four lanes where the processor has AVX2 (asked once), two elsewhere. No
// fused multiply-add is enabled, so both give the same bits.
#if defined(__x86_64__) && defined(__GNUC__)
#define KESTRUM_CHORD_LANES4 1
__attribute__((target("avx2"))) bool pointsFit4(const std::vector<Point>& points, uint32_t i, uint32_t k,
                                                double toleranceSquared) {
  return pointsFit<4>(points, i, k, toleranceSquared);
}
__attribute__((target("avx2"))) uint32_t farthestPoint4(const std::vector<Point>& points, uint32_t i, uint32_t k,
                                                        double& farthestDistance) {
  return farthestLanes<4>(points, ChordLanes(points[i], points[k]), i + 1, k, farthestDistance);
}
__attribute__((target("avx2"))) uint32_t farthestFromPoint4(const std::vector<Point>& points, uint32_t from,
                                                            uint32_t begin, uint32_t end) {
  double distance = 0.0;
  return farthestLanes<4>(points, PointMeasure(points[from]), begin, end, distance);
}
const bool kHasAvx2 = [] {
  __builtin_cpu_init();  // needed before the first ask when static objects are set up
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

bool pointsFitAny(const std::vector<Point>& points, uint32_t i, uint32_t k, double toleranceSquared) {
#ifdef KESTRUM_CHORD_LANES4
  if (kHasAvx2) return pointsFit4(points, i, k, toleranceSquared);
#endif
  return pointsFit<2>(points, i, k, toleranceSquared);
}

uint32_t farthestPoint(const std::vector<Point>& points, uint32_t i, uint32_t k, double& farthestDistance) {
#ifdef KESTRUM_CHORD_LANES4
  if (kHasAvx2) return farthestPoint4(points, i, k, farthestDistance);
#endif
  return farthestLanes<2>(points, ChordLanes(points[i], points[k]), i + 1, k, farthestDistance);
}

}  // namespace

double squaredDistanceToSegment(const Point& p, const Point& a, const Point& b) {
  return ChordMeasure(a, b).squaredDistance(p);
}

bool withinTolerance(const Point& p, const Point& a, const Point& b, double tolerance, double toleranceSquared) {
  if (tolerance > 0.0) return squaredDistanceToSegment(p, a, b) <= toleranceSquared;
  // Tolerance 0: on the segment exactly, on its line and inside its box.
  if (orient2d(a.x, a.y, b.x, b.y, p.x, p.y) != 0) return false;
  const double loX = a.x < b.x ? a.x : b.x, hiX = a.x < b.x ? b.x : a.x;
  const double loY = a.y < b.y ? a.y : b.y, hiY = a.y < b.y ? b.y : a.y;
  return loX <= p.x && p.x <= hiX && loY <= p.y && p.y <= hiY;
}

bool chordFits(const std::vector<Point>& points, uint32_t i, uint32_t k, double tolerance, double toleranceSquared) {
  if (k - i < 2) return true;
  if (points[i] == points[k]) return false;
  if (tolerance > 0.0) {
    return pointsFitAny(points, i, k, toleranceSquared);
  }
  for (uint32_t m = i + 1; m < k; ++m) {
    if (!withinTolerance(points[m], points[i], points[k], 0.0, 0.0)) return false;
  }
  return true;
}

uint32_t farthestFromPoint(const std::vector<Point>& points, uint32_t from, uint32_t begin, uint32_t end) {
#ifdef KESTRUM_CHORD_LANES4
  if (kHasAvx2) return farthestFromPoint4(points, from, begin, end);
#endif
  double distance = 0.0;
  return farthestLanes<2>(points, PointMeasure(points[from]), begin, end, distance);
}

uint32_t farthestFromChord(const std::vector<Point>& points, uint32_t i, uint32_t k) {
  double distance = 0.0;
  return farthestPoint(points, i, k, distance);
}

uint32_t splitPointIfWanting(const std::vector<Point>& points, uint32_t i, uint32_t k, double tolerance,
                             double toleranceSquared) {
  if (k - i < 2) return 0;
  if (tolerance == 0.0 || points[i] == points[k]) {
    return chordFits(points, i, k, tolerance, toleranceSquared) ? 0 : farthestFromChord(points, i, k);
  }
  // One pass: the chord fits exactly when its farthest point is within
  // tolerance, by the same squared distance withinTolerance compares.
  double distance = 0.0;
  const uint32_t farthest = farthestPoint(points, i, k, distance);
  return distance <= toleranceSquared ? 0 : farthest;
}

}  // namespace kestrum::geometry
