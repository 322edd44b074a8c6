// Whether two shapes, as drawn, share a point: the exact test behind
// SHAPESOVERLAP, OVERLAPPINGPAIRS and RAYCAST, on world coordinates placed
// beforehand. Private to the library.
//
// A shape as drawn is a set of strokes (see kestrum.h): vertex 0 and every
// vertex with its pen-up flag set start a stroke, and each other vertex k
// ends the segment from vertex k - 1. A stroke of one vertex is a single
// point. So every vertex k names at most one drawn piece, "segment k":
//   - from vertex k - 1 to vertex k when k does not start a stroke;
//   - the point at vertex k when k starts a stroke of one vertex;
//   - nothing when k starts a longer stroke (the next vertex's segment
//     begins there).
// A stroke of two or more vertices whose last vertex equals its first (in
// world coordinates, both x and y) is closed and encloses the points of an
// odd number of crossings (even-odd over all of a shape's closed strokes, so
// that a closed stroke inside another is a hole).
#pragma once

#include <cstdint>

#include "kestrum/kestrum.h"

namespace kestrum::detail {

// A shape's world coordinates: xs[k], ys[k] for vertex k, bit for bit those
// of a world copy; flags from the shape's own vertex records.
struct PlacedShape {
  const double* xs = nullptr;
  const double* ys = nullptr;
  const Vertex* vertices = nullptr;  // for the pen-up flags
  int32_t count = 0;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;  // the box of all vertices
  bool finite = false;  // every coordinate finite (NaN and infinity make the shape overlap nothing)
};

// True when vertex k starts a stroke.
inline bool startsStroke(const PlacedShape& s, int32_t k) { return k == 0 || s.vertices[k].penUp != 0; }

// The first vertex of segment k, or -1 when vertex k names no segment.
inline int32_t segmentStart(const PlacedShape& s, int32_t k) {
  if (!startsStroke(s, k)) return k - 1;
  return (k + 1 == s.count || s.vertices[k + 1].penUp != 0) ? k : -1;
}

// Fills box and finiteness from xs and ys.
void measure(PlacedShape& s);

// 1 when the two finite shapes share a point, as SHAPESOVERLAP defines it;
// 0 otherwise (and for any shape that is empty or not finite). Uses the
// calling thread's scratch memory; throws std::bad_alloc when it cannot
// grow, which the callers turn into their own answers.
int32_t placedShapesOverlap(const PlacedShape& a, const PlacedShape& b);

// True when the closed segments [a, b] and [c, d] share a point (either may
// be a single point, a == b). Exact for finite coordinates in the range
// orient2d is exact in.
bool segmentsMeet(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy);

}  // namespace kestrum::detail
