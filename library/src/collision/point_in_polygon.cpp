// The two point-in-polygon tests, POINTINPOLYGON and INPOLY.
//
// Every test works on world coordinates. Rather than allocating a world copy
// per call, the world position of a vertex is computed where it is needed,
// with exactly the arithmetic APPLYTRANSFORMATION uses (shapes/placement.h).
// The build turns off floating-point contraction, and vector lanes round
// exactly like scalar operations, so every world coordinate here is bit for
// bit the one in a world copy, and every answer is the one the plain
// algorithm over a world copy gives.
//
// Shapes of up to a few dozen vertices go through the small-shape kernels
// (small_ring.h): every edge through the exact rule at once in vector lanes,
// which for them costs less than the bookkeeping of the two passes that
// larger shapes take:
//  1. the filter pass (filter_kernels.h) finds, from the vertices' heights
//     alone, the candidate edges that can cross the point's height;
//  2. only those go through the exact per-edge rule (edge_rules.h), in
//     scalar code, on world coordinates computed as above (candidate_edges.h).
#include <cmath>
#include <cstdint>

#include "collision/candidate_edges.h"
#include "collision/kernel_choice.h"
#include "collision/small_ring.h"
#include "collision/vertex_in_shape.h"
#include "kestrum/kestrum.h"
#include "shapes/placement.h"

namespace kestrum {

namespace {

using detail::crossesLeft;
using detail::crossesRight;
using detail::Kernels;
using detail::Placement;
using detail::worldX;
using detail::worldY;

// The point tests for shapes the small-shape kernels do not take: kept out
// of line so that the small shapes' path stays short.
[[gnu::noinline]] int32_t pointInPolygonGeneral(const Kernels& k, const Polygon& shape, const Placement& p,
                                                double px, double py) {
  const int n = shape.vertexCount;
  const Vertex* v = shape.vertices;
  const int crossings = detail::countShapeEdges<false>(k, v, n, p, py, [&](int j, int i) {
    return crossesLeft(worldX(p, v[i]), worldY(p, v[i]), worldX(p, v[j]), worldY(p, v[j]), px, py);
  });
  return (crossings & 1) ? -1 : 0;
}

[[gnu::noinline]] int32_t inPolyGeneral(const Kernels& k, const Polygon& shape, const Placement& p, double px,
                                        double py) {
  const int n = shape.vertexCount;
  const Vertex* v = shape.vertices;
  // Candidate edge j -> i is INPOLY's edge from vertex j to its successor i,
  // so vertex j is the edge's first end.
  const int crossings = detail::countShapeEdges<true>(k, v, n, p, py, [&](int j, int i) {
    return crossesRight(worldX(p, v[j]), worldY(p, v[j]), worldX(p, v[i]), worldY(p, v[i]), px, py);
  });
  return crossings & 1;
}

// Small shapes go through the small-shape kernel when the point's height is
// tame and (for the AVX kernel) so is the shape; else the general path.
inline bool smallShape(int most, const Polygon& shape, double py) {
  return shape.vertexCount <= most && !(std::fabs(py) >= detail::kTameHeight);
}

}  // namespace

namespace detail {

int32_t pointInPolygonBeyondSmall(const Kernels& k, const Polygon& shape, const Placement& p, double px,
                                  double py) {
  if (shape.vertexCount <= k.maskedMax) {
    const SideMasks m = k.shapeStrict(shape.vertices, shape.vertexCount, p, py);
    const int crossings = countMaskedEdges<false>(m.low, m.high, shape.vertices, shape.vertexCount, p, px, py);
    return (crossings & 1) ? -1 : 0;
  }
  return pointInPolygonGeneral(k, shape, p, px, py);
}

int32_t inPolyBeyondSmall(const Kernels& k, const Polygon& shape, const Placement& p, double px, double py) {
  if (shape.vertexCount <= k.maskedMax) {
    const SideMasks m = k.shapeInclusive(shape.vertices, shape.vertexCount, p, py);
    return countMaskedEdges<true>(m.low, m.high, shape.vertices, shape.vertexCount, p, px, py) & 1;
  }
  return inPolyGeneral(k, shape, p, px, py);
}

int32_t pointInPolygonThroughTable(const Kernels& k, const Polygon& shape, const Vertex& point) {
  if (!hasVertices(shape)) return 0;
  const Placement p = placementOf(shape);
  if (smallShape(k.small->pointMax, shape, point.y)) {
    const int crossings = k.small->pointInPolygon(shape.vertices, shape.vertexCount, p, point.x, point.y);
    if (crossings >= 0) return (crossings & 1) ? -1 : 0;
  }
  return pointInPolygonBeyondSmall(k, shape, p, point.x, point.y);
}

int32_t inPolyThroughTable(const Kernels& k, const Polygon& shape, const Vertex& point) {
  if (!hasVertices(shape)) return 0;
  const Placement p = placementOf(shape);
  if (smallShape(k.small->inPolyMax, shape, point.y)) {
    const int crossings = k.small->inPoly(shape.vertices, shape.vertexCount, p, point.x, point.y);
    if (crossings >= 0) return crossings & 1;
  }
  return inPolyBeyondSmall(k, shape, p, point.x, point.y);
}

}  // namespace detail

// Each level's table holds its whole point tests, so a call costs one
// indirect jump on top of the level's own work. The first call of either
// test chooses the kernels out of line, so that the usual call is that jump
// with nothing to save or restore.
namespace {

[[gnu::noinline, gnu::cold]] int32_t pointInPolygonFirst(const Polygon& shape, const Vertex& point) {
  const Kernels& k = detail::firstKernels();
  return k.pointInPolygon(k, shape, point);
}

[[gnu::noinline, gnu::cold]] int32_t inPolyFirst(const Polygon& shape, const Vertex& point) {
  const Kernels& k = detail::firstKernels();
  return k.inPoly(k, shape, point);
}

}  // namespace

int32_t POINTINPOLYGON(const Polygon& shape, const Vertex& point) {
  const Kernels* k = detail::gKernels.load(std::memory_order_relaxed);
  if (k == nullptr) [[unlikely]] return pointInPolygonFirst(shape, point);
  return k->pointInPolygon(*k, shape, point);
}

int32_t INPOLY(const Polygon& shape, const Vertex& point) {
  const Kernels* k = detail::gKernels.load(std::memory_order_relaxed);
  if (k == nullptr) [[unlikely]] return inPolyFirst(shape, point);
  return k->inPoly(*k, shape, point);
}

}  // namespace kestrum
