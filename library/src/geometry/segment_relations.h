// How two segments, or two paths through one vertex, meet: exact tests on
// top of orient2d, used to keep a simplified outline from crossing itself.
#pragma once

#include "kestrum/geometry.h"

namespace kestrum::geometry {

// True when segments [a, b] and [c, d] meet anywhere except in one point that
// is an end of both: crossing, touching an inner point, overlapping along a
// stretch, or one of them a single point (a == b) lying inside the other.
// Exact. Segments with no point in common, or meeting only at a shared end
// (not running back along each other), give false.
bool segmentsClash(const Point& a, const Point& b, const Point& c, const Point& d);

// Two paths through the same vertex v: one from p1 through v to p2, the
// other from q1 through v to q2 (no neighbour equal to v). True when they
// cross at v: q1 and q2 lie strictly on different sides of the path p1-v-p2,
// that is, in the two different open angles that the rays v->p1 and v->p2
// cut the plane into. A ray of one path that runs along a ray of the other
// gives false here; segmentsClash reports that overlap. Exact.
bool pathsCrossAtVertex(const Point& v, const Point& p1, const Point& p2, const Point& q1, const Point& q2);

}  // namespace kestrum::geometry
