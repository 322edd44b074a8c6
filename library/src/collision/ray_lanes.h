// The ray of RAYCAST and RAYCASTLIST, and the kernel that casts it at a
// small single-stroke shape in AVX-512 lanes. Private to the library.
#pragma once

#include <cstdint>

#include "collision/x86_kernels.h"
#include "kestrum/kestrum.h"
#include "shapes/placement.h"

namespace kestrum::detail {

struct Ray {
  double fx, fy, tx, ty;          // from and to
  double dx, dy;                  // to - from
  double minX, maxX, minY, maxY;  // the ray's box
};

// The filter for a vertex's side of the ray's line: with d = to - from
// rounded once (Ray::dx, dy), det = dx * (y - fy) - dy * (x - fx) is
// orient2d(from, to, (x, y)) up to at most about 4 rounding units of
// |dx * (y - fy)| + |dy * (x - fx)| (one rounding in d, one in each
// difference with the start, one in each product, one in the difference);
// the bound takes 8, plus a few of the smallest subnormals for products
// that underflow. A NaN or an overflow leaves the vertex unsure.
inline constexpr double kRaySideBound = 0x1p-50;
inline constexpr double kRaySideFloor = 0x1p-1070;

// The lanes' answer for a shape: none below the given fraction, a hit, or
// a case they leave to the general search.
enum class LaneAnswer { kNone, kHit, kUndecided };

#ifdef KESTRUM_X86_KERNELS
// RAYCAST's first hit below `best` on a shape of one stroke and at most
// eight distinct vertices (up to nine when the last repeats the first's
// stored coordinates bit for bit, as a closed ring's does), every vertex
// placed and every segment tested at once; hit is filled as RAYCAST fills
// it (all but its shape) and only for a hit. Decides only what it can settle
// with the floating-point filters (exact sides of vertices included); the
// rest (a single point, a segment on the ray's line, a filter unsure of
// the ray's ends, parallel directions, other shapes) is kUndecided. Not
// finite coordinates give kNone, as for the general search. Needs AVX-512
// F and DQ.
LaneAnswer castSingleStrokeAvx512(const Vertex* v, int32_t n, const Placement& p, const Ray& r, double best,
                                  RayHit& hit);

// The same in two groups of four AVX lanes, with the same answers, for
// processors without AVX-512. Needs AVX.
LaneAnswer castSingleStrokeAvx(const Vertex* v, int32_t n, const Placement& p, const Ray& r, double best,
                               RayHit& hit);
#endif

}  // namespace kestrum::detail
