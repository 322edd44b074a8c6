// Exact meeting tests for segments and for paths through a shared vertex.
// Every decision is a sign of orient2d or a comparison of coordinates, so
// no rounding can turn a touch into a miss or the other way round.
#include "segment_relations.h"

#include "exact_predicates.h"

namespace kestrum::geometry {
namespace {

int orient(const Point& a, const Point& b, const Point& c) { return orient2d(a.x, a.y, b.x, b.y, c.x, c.y); }

int sign(double v) { return (v > 0.0) - (v < 0.0); }

// For points known to lie on one line through v: whether p and q lie on the
// same side of v along it (neither equals v).
bool sameDirection(const Point& v, const Point& p, const Point& q) {
  return sign(p.x - v.x) == sign(q.x - v.x) && sign(p.y - v.y) == sign(q.y - v.y);
}

// Whether w lies strictly inside the open angle swept counter-clockwise (in
// orient2d's sense) from ray v->a to ray v->b.
bool insideAngle(const Point& v, const Point& a, const Point& b, const Point& w) {
  const int ab = orient(v, a, b);
  if (ab > 0) return orient(v, a, w) > 0 && orient(v, w, b) > 0;
  if (ab < 0) return !(orient(v, b, w) >= 0 && orient(v, w, a) >= 0);
  if (sameDirection(v, a, b)) return !(orient(v, a, w) == 0 && sameDirection(v, a, w));
  return orient(v, a, w) > 0;  // a and b opposite: the half-plane on a's left
}

}  // namespace

bool segmentsClash(const Point& a, const Point& b, const Point& c, const Point& d) {
  // Apart in x or in y: most pairs a grid cell brings together end here,
  // before any orientation is worked out.
  if ((a.x < c.x && a.x < d.x && b.x < c.x && b.x < d.x) || (a.x > c.x && a.x > d.x && b.x > c.x && b.x > d.x) ||
      (a.y < c.y && a.y < d.y && b.y < c.y && b.y < d.y) || (a.y > c.y && a.y > d.y && b.y > c.y && b.y > d.y))
    return false;
  return segmentsClashOverlapping(a, b, c, d);
}

bool collinearSegmentsClash(const Point& a, const Point& b, const Point& c, const Point& d) {
  // Compare along the axis on which the points spread most, where the
  // line's points keep their order.
  double minX = a.x, maxX = a.x, minY = a.y, maxY = a.y;
  for (const Point* p : {&b, &c, &d}) {
    minX = p->x < minX ? p->x : minX;
    maxX = p->x > maxX ? p->x : maxX;
    minY = p->y < minY ? p->y : minY;
    maxY = p->y > maxY ? p->y : maxY;
  }
  const bool useX = maxX - minX >= maxY - minY;
  const double s0 = useX ? a.x : a.y, s1 = useX ? b.x : b.y;
  const double t0 = useX ? c.x : c.y, t1 = useX ? d.x : d.y;
  const double sLo = s0 < s1 ? s0 : s1, sHi = s0 < s1 ? s1 : s0;
  const double tLo = t0 < t1 ? t0 : t1, tHi = t0 < t1 ? t1 : t0;
  const double lo = sLo > tLo ? sLo : tLo, hi = sHi < tHi ? sHi : tHi;
  if (lo > hi) return false;  // apart along the line
  if (lo < hi) return true;   // overlap along a stretch
  // One point in common: allowed when it is an end of both.
  return !((lo == s0 || lo == s1) && (lo == t0 || lo == t1));
}

bool pathsCrossAtVertex(const Point& v, const Point& p1, const Point& p2, const Point& q1, const Point& q2) {
  for (const Point* q : {&q1, &q2}) {
    for (const Point* p : {&p1, &p2}) {
      if (orient(v, *p, *q) == 0 && sameDirection(v, *p, *q)) return false;
    }
  }
  return insideAngle(v, p1, p2, q1) != insideAngle(v, p1, p2, q2);
}

}  // namespace kestrum::geometry
