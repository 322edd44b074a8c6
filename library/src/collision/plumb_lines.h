// Plumb lines: a shape's world-space bounding box, kept in the record.
#pragma once

#include <cstdint>

#include "kestrum/kestrum.h"
#include "shapes/placement.h"

namespace kestrum::detail {

// The refresh's rule on world coordinates computed beforehand (xs[i], ys[i]
// for vertex i): start at vertex 0, replace on strictly less or greater, so
// NaN coordinates after vertex 0 are passed over.
void plumbLinesFrom(Polygon& shape, const double* xs, const double* ys);

// Closed intervals [aMin, aMax] and [bMin, bMax] overlap, touching included,
// tested as "an end of one lies within the other".
bool intervalsOverlap(double aMin, double aMax, double bMin, double bMax);

// Refreshes whichever of the two shapes have vertices; 1 when both have and
// their boxes overlap on both axes.
int32_t refreshAndCompareBoxes(Polygon& first, const Placement& pf, Polygon& second, const Placement& ps);

}  // namespace kestrum::detail
