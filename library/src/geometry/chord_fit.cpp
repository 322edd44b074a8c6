// Distances of points to chords, the measure every simplification pass
// shares. Distance to the chord's segment (not its line) keeps both
// directions of the Hausdorff bound: the original points between the chord's
// ends lie within tolerance of the segment, so the whole original stretch
// does (distance to a segment is convex along each original segment); and
// the stretch, running continuously from one end of the chord to the other,
// passes every point of the chord at a perpendicular distance no larger.
#include <cstddef>
#include <vector>

#include "exact_predicates.h"
#include "simplify_work.h"

namespace kestrum::geometry {

double squaredDistanceToSegment(const Point& p, const Point& a, const Point& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double px = p.x - a.x, py = p.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0.0 ? (px * dx + py * dy) / length2 : 0.0;
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  const double ex = px - t * dx, ey = py - t * dy;
  return ex * ex + ey * ey;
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
  for (uint32_t m = i + 1; m < k; ++m) {
    if (!withinTolerance(points[m], points[i], points[k], tolerance, toleranceSquared)) return false;
  }
  return true;
}

uint32_t farthestFromChord(const std::vector<Point>& points, uint32_t i, uint32_t k) {
  uint32_t best = i + 1;
  double bestDistance = -1.0;
  for (uint32_t m = i + 1; m < k; ++m) {
    const double d = squaredDistanceToSegment(points[m], points[i], points[k]);
    if (d > bestDistance) {
      bestDistance = d;
      best = m;
    }
  }
  return best;
}

}  // namespace kestrum::geometry
