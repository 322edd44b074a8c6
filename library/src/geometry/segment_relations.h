// How two segments, or two paths through one vertex, meet: exact tests on
// top of orient2d, used to keep a simplified outline from crossing itself.
#pragma once

#include "exact_predicates.h"
#include "kestrum/geometry.h"

namespace kestrum::geometry {

// True when segments [a, b] and [c, d] meet anywhere except in one point that
// is an end of both: crossing, touching an inner point, overlapping along a
// stretch, or one of them a single point (a == b) lying inside the other.
// Exact. Segments with no point in common, or meeting only at a shared end
// (not running back along each other), give false.
bool segmentsClash(const Point& a, const Point& b, const Point& c, const Point& d);

// segmentsClash for four points on one line (every orientation zero):
// whether the segments overlap along it, or touch other than at a shared end.
bool collinearSegmentsClash(const Point& a, const Point& b, const Point& c, const Point& d);

// segmentsClash without its first test (boxes apart in x or in y), which
// only ever saves work: the orientations give the same answer there. For
// callers that know the boxes overlap, such as a sweep comparing two edges
// that both cross the sweep line; inline, since such callers ask for every
// step and the call cost as much as the usual answer's tests.
inline bool segmentsClashOverlapping(const Point& a, const Point& b, const Point& c, const Point& d) {
  const int o1 = orient2d(a.x, a.y, b.x, b.y, c.x, c.y), o2 = orient2d(a.x, a.y, b.x, b.y, d.x, d.y);
  if (o1 * o2 > 0) return false;
  const int o3 = orient2d(c.x, c.y, d.x, d.y, a.x, a.y), o4 = orient2d(c.x, c.y, d.x, d.y, b.x, b.y);
  if (o3 * o4 > 0) return false;
  // Not all on one line: they meet in exactly one point, which is allowed
  // only as a shared end.
  if (o1 != 0 || o2 != 0 || o3 != 0 || o4 != 0) return !(a == c || a == d || b == c || b == d);
  return collinearSegmentsClash(a, b, c, d);
}

// Two paths through the same vertex v: one from p1 through v to p2, the
// other from q1 through v to q2 (no neighbour equal to v). True when they
// cross at v: q1 and q2 lie strictly on different sides of the path p1-v-p2,
// that is, in the two different open angles that the rays v->p1 and v->p2
// cut the plane into. A ray of one path that runs along a ray of the other
// gives false here; segmentsClash reports that overlap. Exact.
bool pathsCrossAtVertex(const Point& v, const Point& p1, const Point& p2, const Point& q1, const Point& q2);

}  // namespace kestrum::geometry
