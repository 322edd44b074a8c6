// The vertex-in-shape collision test (TESTCOLLISION): 1 when a vertex of
// the second shape lies inside the first by POINTINPOLYGON's rule.
//
// The first shape's world coordinates are computed once and the point test's
// two passes (or the small-shape lanes) run over them for each vertex of the
// second shape that lies within the first's bounds (see RingBounds).
// COLLIDINGPAIRS (colliding_pairs.cpp) runs that very loop on coordinates it
// placed once for all pairs.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "collision/candidate_edges.h"
#include "collision/kernel_choice.h"
#include "collision/plumb_lines.h"
#include "collision/small_ring.h"
#include "collision/vertex_in_shape.h"
#include "kestrum/kestrum.h"
#include "shapes/placement.h"

namespace kestrum {

namespace detail {

namespace {

// 1 when one of m points lies inside the ring (xs, ys, ring layout) of n
// vertices by POINTINPOLYGON's rule. pointAt(k, px) returns point k's y and
// sets px.
//
// A point above the ring's highest y, or at or below its lowest, has no
// edge crossing its height (a crossing needs one end below the height and
// one at or above it; a NaN end is neither), so it is outside without a
// test. Points left or right of the span the bounds give are outside too
// (see RingBounds). Small tame rings take the small-ring kernel (a point
// within the heights of a tame ring has a tame height).
template <class PointAt>
int32_t anyInside(const double* xs, const double* ys, int32_t n, const RingBounds& bounds, int32_t m,
                  PointAt&& pointAt) {
  const Kernels& k = kernels();
  const bool small = bounds.tame && n <= kSmallRingMax;
  for (int32_t i = 0; i < m; ++i) {
    double px;
    const double py = pointAt(i, px);
    if (py > bounds.highestY || py <= bounds.lowestY || px < bounds.leftX || px > bounds.rightX) continue;
    const int crossings =
        small ? k.small->crossingsLeft(xs, ys, n, px, py) : crossingsLeftWorld(k, xs + 1, ys + 1, n, px, py);
    if (crossings & 1) return 1;
  }
  return 0;
}

}  // namespace

bool placeRing(const Polygon& shape, const Placement& p, double* xs, double* ys) {
  return kernels().small->place(shape.vertices, shape.vertexCount, p, xs, ys);
}

RingBounds boundsOf(const Polygon& shape, bool tame) {
  RingBounds b = {shape.plumbMinY, shape.plumbMaxY, -INFINITY, INFINITY, tame};
  if (tame) {
    // Every computed crossing lies within 8 rounding units (2^-50) of the
    // largest coordinate's magnitude of the box; the margin is 4 times that,
    // plus what underflow can lose.
    const double margin = std::max(std::fabs(shape.plumbMinX), std::fabs(shape.plumbMaxX)) * 0x1p-48 + 0x1p-1060;
    b.leftX = shape.plumbMinX - margin;
    b.rightX = shape.plumbMaxX + margin;
  }
  return b;
}

int32_t anyPointInside(const double* xs, const double* ys, int32_t n, const RingBounds& bounds, const double* pxs,
                       const double* pys, int32_t m) {
  // The points within the bounds are found first, 64 at a time, as a bit
  // mask without a branch per point (whether a point is near is as good as
  // random, so branching on it would be mispredicted often); only they are
  // tested.
  const Kernels& k = kernels();
  const bool small = bounds.tame && n <= kSmallRingMax;
  for (int32_t base = 0; base < m; base += 64) {
    uint64_t near = k.pointsNear(pxs + base, pys + base, std::min<int32_t>(64, m - base), bounds);
    while (near != 0) {
      const int32_t i = base + std::countr_zero(near);
      near &= near - 1;
      const int crossings = small ? k.small->crossingsLeft(xs, ys, n, pxs[i], pys[i])
                                  : crossingsLeftWorld(k, xs + 1, ys + 1, n, pxs[i], pys[i]);
      if (crossings & 1) return 1;
    }
  }
  return 0;
}

}  // namespace detail

using detail::anyInside;
using detail::hasVertices;
using detail::intervalsOverlap;
using detail::Placement;
using detail::placementOf;
using detail::plumbLinesFrom;
using detail::refreshAndCompareBoxes;
using detail::worldX;
using detail::worldY;

int32_t TESTCOLLISION(Polygon& first, Polygon& second) {
  const Placement pf = placementOf(first);
  const Placement ps = placementOf(second);
  // Ordinary shapes: both are placed once, into stack buffers, and their
  // plumb lines and the vertex-in-shape loop both work from there.
  constexpr int kSmallPair = 64;
  if (hasVertices(first) && hasVertices(second) && first.vertexCount <= kSmallPair &&
      second.vertexCount <= kSmallPair) {
    double fx[kSmallPair + 4], fy[kSmallPair + 4], sx[kSmallPair + 4], sy[kSmallPair + 4];
    const bool tame = detail::placeRing(first, pf, fx, fy);
    detail::placeRing(second, ps, sx, sy);
    plumbLinesFrom(first, fx + 1, fy + 1);
    plumbLinesFrom(second, sx + 1, sy + 1);
    if (!intervalsOverlap(first.plumbMinX, first.plumbMaxX, second.plumbMinX, second.plumbMaxX) ||
        !intervalsOverlap(first.plumbMinY, first.plumbMaxY, second.plumbMinY, second.plumbMaxY)) {
      return 0;
    }
    return detail::anyPointInside(fx, fy, first.vertexCount, detail::boundsOf(first, tame), sx + 1, sy + 1,
                                  second.vertexCount);
  }
  if (refreshAndCompareBoxes(first, pf, second, ps) == 0) return 0;

  // The first shape is tested once per vertex of the second: its world
  // coordinates are computed once, into a stack buffer for ordinary sizes.
  constexpr int kStackVertices = 256;
  const int n = first.vertexCount;
  double stackBuffer[2 * (kStackVertices + 4)];
  std::unique_ptr<double[]> heapBuffer;
  double* xs = stackBuffer;
  if (n > kStackVertices) {
    heapBuffer.reset(new (std::nothrow) double[2 * (static_cast<size_t>(n) + 4)]);
    xs = heapBuffer.get();
  }
  if (xs == nullptr) {
    // No memory for the world coordinates: each vertex is tested with the
    // point test itself, which places the shape on the fly (same answer).
    for (int32_t i = 0; i < second.vertexCount; ++i) {
      const Vertex w(worldX(ps, second.vertices[i]), worldY(ps, second.vertices[i]), 0, 0);
      if (POINTINPOLYGON(first, w) != 0) return 1;
    }
    return 0;
  }
  double* ys = xs + n + 4;
  const detail::RingBounds bounds = detail::boundsOf(first, detail::placeRing(first, pf, xs, ys));
  const Vertex* sv = second.vertices;
  return anyInside(xs, ys, n, bounds, second.vertexCount, [&](int32_t i, double& px) {
    const double py = worldY(ps, sv[i]);
    px = worldX(ps, sv[i]);
    return py;
  });
}

}  // namespace kestrum
