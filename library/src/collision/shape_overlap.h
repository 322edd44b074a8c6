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

#include <cmath>
#include <cstdint>

#include "collision/x86_kernels.h"
#include "geometry/exact_predicates.h"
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
  bool oneStroke = false;  // known to be one stroke (no pen-up flag after vertex 0); false: not known
};

// A segment's box and its number (the vertex it ends at).
struct Piece {
  double minX, maxX, minY, maxY;
  int32_t k;
};

// True when vertex k starts a stroke.
inline bool startsStroke(const PlacedShape& s, int32_t k) { return k == 0 || s.vertices[k].penUp != 0; }

// The first vertex of segment k, or -1 when vertex k names no segment.
inline int32_t segmentStart(const PlacedShape& s, int32_t k) {
  if (!startsStroke(s, k)) return k - 1;
  return (k + 1 == s.count || s.vertices[k + 1].penUp != 0) ? k : -1;
}

// Fills box and finiteness from xs and ys; knownFinite (as for a ring that
// placeRing found tame) skips the look at every coordinate's finiteness.
void measure(PlacedShape& s, bool knownFinite = false);

// 1 when the two finite shapes share a point, as SHAPESOVERLAP defines it;
// 0 otherwise (and for any shape that is empty or not finite). Uses the
// calling thread's scratch memory; throws std::bad_alloc when it cannot
// grow, which the callers turn into their own answers.
int32_t placedShapesOverlap(const PlacedShape& a, const PlacedShape& b);

// orient2d(a, b, c) when the floating-point filter is sure of it, else 0.
// The filter is written without branches on the signs (which side a point
// lies on is as good as random where segments are tested against each
// other, so branches on it would be mispredicted often).
inline int sureOrient(double ax, double ay, double bx, double by, double cx, double cy) {
  constexpr double kEpsilon = 1.1102230246251565e-16;
  constexpr double kFilterBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
  const double left = (ax - cx) * (by - cy), right = (ay - cy) * (bx - cx);
  // The relative bound holds while the products are normal numbers; a
  // product that underflows is off by up to half the smallest subnormal, so
  // a few of those are added (and the exact predicate decides down there).
  const double det = left - right, bound = kFilterBound * (std::fabs(left) + std::fabs(right)) + 0x1p-1070;
  return static_cast<int>(det > bound) - static_cast<int>(det < -bound);  // 0: unsure
}

// orient2d with that filter first: the exact predicate only for the rare
// unsure case.
inline int orientSoon(double ax, double ay, double bx, double by, double cx, double cy) {
  const int sure = sureOrient(ax, ay, bx, by, cx, cy);
  return sure != 0 ? sure : geometry::orient2d(ax, ay, bx, by, cx, cy);
}

#ifdef KESTRUM_X86_KERNELS
// The number of edges k in (first, last] of a closed stroke (from vertex
// k - 1 to vertex k of xs, ys) that cross the height py right of px, by
// the rule of SHAPESOVERLAP's even-odd test, four edges at a time. Needs
// AVX.
int crossingsRightAvx(const double* xs, const double* ys, int32_t first, int32_t last, double px, double py);

// The pieces of segments 1 .. n - 1 of a one-stroke shape of n >= 2
// vertices whose boxes reach into [minX, maxX] x [minY, maxY], in order,
// into out (room for n); returns how many. Four segments at a time. Needs
// AVX.
size_t collectStrokeAvx(const double* xs, const double* ys, int32_t n, double minX, double maxX, double minY,
                        double maxY, Piece* out);

// The box of n >= 4 points (xs[k], ys[k]), four at a time. Needs AVX.
void boxAvx(const double* xs, const double* ys, int32_t n, double& minX, double& maxX, double& minY, double& maxY);
#endif

// True when the closed segments [a, b] and [c, d] share a point (either may
// be a single point, a == b). Exact for finite coordinates in the range
// orient2d is exact in.
bool segmentsMeet(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy);

}  // namespace kestrum::detail
