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

int32_t POINTINPOLYGON(const Polygon& shape, const Vertex& point) {
  if (!detail::hasVertices(shape)) return 0;
  const Placement p = detail::placementOf(shape);
  const Kernels& k = detail::kernels();
  if (smallShape(k.small->pointMax, shape, point.y)) {
    const int crossings = k.small->pointInPolygon(shape.vertices, shape.vertexCount, p, point.x, point.y);
    if (crossings >= 0) return (crossings & 1) ? -1 : 0;
  }
  if (shape.vertexCount <= k.maskedMax) {
    const detail::SideMasks m = k.shapeStrict(shape.vertices, shape.vertexCount, p, point.y);
    const int crossings =
        detail::countMaskedEdges<false>(m.low, m.high, shape.vertices, shape.vertexCount, p, point.x, point.y);
    return (crossings & 1) ? -1 : 0;
  }
  return pointInPolygonGeneral(k, shape, p, point.x, point.y);
}

int32_t INPOLY(const Polygon& shape, const Vertex& point) {
  if (!detail::hasVertices(shape)) return 0;
  const Placement p = detail::placementOf(shape);
  const Kernels& k = detail::kernels();
  if (smallShape(k.small->inPolyMax, shape, point.y)) {
    const int crossings = k.small->inPoly(shape.vertices, shape.vertexCount, p, point.x, point.y);
    if (crossings >= 0) return crossings & 1;
  }
  if (shape.vertexCount <= k.maskedMax) {
    const detail::SideMasks m = k.shapeInclusive(shape.vertices, shape.vertexCount, p, point.y);
    return detail::countMaskedEdges<true>(m.low, m.high, shape.vertices, shape.vertexCount, p, point.x, point.y) & 1;
  }
  return inPolyGeneral(k, shape, p, point.x, point.y);
}

}  // namespace kestrum
