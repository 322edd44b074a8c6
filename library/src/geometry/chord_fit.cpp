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

// Two doubles (or two 64-bit integers) worked on together: one SSE2
// register on plain x86-64. Every lane is computed with the same IEEE
// operations, in the same order, as the scalar squaredDistance.
typedef double Lanes __attribute__((vector_size(16)));
typedef int64_t LaneInts __attribute__((vector_size(16)));

// Points m and m + 1 split into their x and y coordinates.
inline void loadTwo(const Point* p, Lanes& xs, Lanes& ys) {
  Lanes first, second;
  std::memcpy(&first, p, sizeof first);
  std::memcpy(&second, p + 1, sizeof second);
#if defined(__clang__)
  xs = __builtin_shufflevector(first, second, 0, 2);
  ys = __builtin_shufflevector(first, second, 1, 3);
#else
  xs = __builtin_shuffle(first, second, LaneInts{0, 2});
  ys = __builtin_shuffle(first, second, LaneInts{1, 3});
#endif
}

// The squared distances of two points to the chord: squaredDistance's
// operations lane by lane (std::max(v, 0.0) is v < 0.0 ? 0.0 : v, and
// std::min(v, 1.0) is 1.0 < v ? 1.0 : v), so each lane is bit for bit the
// scalar answer. Given back through a reference: a vector return value
// would depend on the instruction set the caller was built for.
inline void squaredDistances(const ChordMeasure& c, const Lanes& xs, const Lanes& ys, Lanes& distances) {
  const Lanes zero = {0.0, 0.0}, one = {1.0, 1.0};
  const Lanes px = xs - c.ax, py = ys - c.ay;
  const Lanes along = (px * c.dx + py * c.dy) * c.inverseLength2;
  const Lanes low = along < zero ? zero : along;
  const Lanes t = one < low ? one : low;
  const Lanes ex = px - t * c.dx, ey = py - t * c.dy;
  distances = ex * ex + ey * ey;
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
    const ChordMeasure chord(points[i], points[k]);
    uint32_t m = i + 1;
    // Two points at a time, stopping at the first two with one too far.
    for (; m + 2 <= k; m += 2) {
      Lanes xs, ys;
      loadTwo(&points[m], xs, ys);
      Lanes d;
      squaredDistances(chord, xs, ys, d);
      const LaneInts far = d > toleranceSquared;
      if ((far[0] | far[1]) != 0) return false;
    }
    for (; m < k; ++m) {
      if (chord.squaredDistance(points[m]) > toleranceSquared) return false;
    }
    return true;
  }
  for (uint32_t m = i + 1; m < k; ++m) {
    if (!withinTolerance(points[m], points[i], points[k], 0.0, 0.0)) return false;
  }
  return true;
}

namespace {

// The point between i and k farthest from the chord (the first of equals),
// its squared distance in farthestDistance. Two points at a time: each
// lane keeps its own farthest (the first of its equals, by a strict
// comparison), the lanes are then joined by distance and, among equals, by
// the lower index, and a point left over is compared after. That picks the
// same point as one scalar pass from i + 1 to k.
uint32_t farthestPoint(const std::vector<Point>& points, uint32_t i, uint32_t k, double& farthestDistance) {
  const ChordMeasure chord(points[i], points[k]);
  uint32_t best = i + 1;
  double bestDistance = -1.0;
  uint32_t m = i + 1;
  if (k - m >= 4) {
    const int64_t start = m;
    Lanes laneDistance = {-1.0, -1.0};
    LaneInts laneIndex = {start, start};
    LaneInts index = {start, start + 1};
    const LaneInts two = {2, 2};
    for (; m + 2 <= k; m += 2) {
      Lanes xs, ys;
      loadTwo(&points[m], xs, ys);
      Lanes d;
      squaredDistances(chord, xs, ys, d);
      const LaneInts farther = d > laneDistance;
      laneDistance = farther ? d : laneDistance;
      laneIndex = farther ? index : laneIndex;
      index += two;
    }
    for (int lane = 0; lane < 2; ++lane) {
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

}  // namespace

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
