// Flattening curves into straight segments. Curves arrive already in user
// units (Bézier curves are mapped by an affine transform exactly by mapping
// their control points; an elliptical arc is the image of a unit circle arc
// under a matrix), so the segment count is chosen where the tolerance is
// measured.
#pragma once

#include <vector>

#include "svg_transform.h"

namespace vexlo_shape::svg {

// Most segments one curve may become, so that a huge curve cannot take
// unbounded memory; callers warn when a curve hits it.
inline constexpr int kMaxSegmentsPerCurve = 4096;

// Segments needed for a chord error at most tolerance, capped (capped tells).
int cubicSegments(Point p0, Point p1, Point p2, Point p3, double tolerance, bool& capped);
int quadSegments(Point p0, Point p1, Point p2, double tolerance, bool& capped);

// Appends the points after p0 of the curve divided into n equal parameter
// steps; the last one is exactly the end point.
void flattenCubic(Point p0, Point p1, Point p2, Point p3, int n, std::vector<Point>& out);
void flattenQuad(Point p0, Point p1, Point p2, int n, std::vector<Point>& out);

// An elliptical arc in SVG's endpoint form, in an element's own
// coordinates, placed by toUser. Appends the points after the start, in
// user units, the last one exactly toUser(end). Radii are made absolute and
// scaled up when too small to reach the end, as SVG says; zero radii give a
// straight line.
void flattenArc(Point start, double rx, double ry, double rotationDegrees, bool largeArc, bool sweep,
                Point end, const Affine& toUser, double tolerance, std::vector<Point>& out, bool& capped);

}  // namespace vexlo_shape::svg
