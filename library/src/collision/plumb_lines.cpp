// Plumb lines (world-space bounding boxes): refreshing them and comparing
// two shapes' boxes.
#include "collision/plumb_lines.h"

#include "collision/vertex_in_shape.h"

namespace kestrum {

namespace detail {

// Keeps the world-space box stored in a shape's plumb fields up to date and tells whether two such
// boxes meet. The box is a running minimum and maximum, taken either from world coordinates the
// caller has ready or by placing each vertex. Both ways start from entry 0, so the shape must have
// at least one vertex. Comparing two shapes refreshes their stored boxes first, and so writes to
// both arguments.
void plumbLinesFrom(Polygon& shape, const double* xs, const double* ys) {
  double minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
  for (int32_t i = 1; i < shape.vertexCount; ++i) {
    if (xs[i] < minX) minX = xs[i];
    if (xs[i] > maxX) maxX = xs[i];
    if (ys[i] < minY) minY = ys[i];
    if (ys[i] > maxY) maxY = ys[i];
  }
  shape.plumbMinX = minX;
  shape.plumbMaxX = maxX;
  shape.plumbMinY = minY;
  shape.plumbMaxY = maxY;
}

namespace {

void refreshPlumbLines(Polygon& shape, const Placement& p) {
  const Vertex* v = shape.vertices;
  double minX = worldX(p, v[0]);
  double maxX = minX;
  double minY = worldY(p, v[0]);
  double maxY = minY;
  for (int32_t i = 1; i < shape.vertexCount; ++i) {
    const double x = worldX(p, v[i]);
    const double y = worldY(p, v[i]);
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
  shape.plumbMinX = minX;
  shape.plumbMaxX = maxX;
  shape.plumbMinY = minY;
  shape.plumbMaxY = maxY;
}

bool inClosed(double v, double lo, double hi) { return lo <= v && v <= hi; }

}  // namespace

// Touching counts: [0, 2] and [2, 5] meet at 2. The last two tests are needed when a contains b:
// for [0, 10] and [3, 4] neither end of a lies in b, but 3 lies in a.
bool intervalsOverlap(double aMin, double aMax, double bMin, double bMax) {
  return inClosed(aMin, bMin, bMax) || inClosed(aMax, bMin, bMax) || inClosed(bMin, aMin, aMax) ||
         inClosed(bMax, aMin, aMax);
}

// Refreshes whichever of the two shapes have vertices; 1 when both have and
// their boxes overlap on both axes.
int32_t refreshAndCompareBoxes(Polygon& first, const Placement& pf, Polygon& second, const Placement& ps) {
  const bool firstHas = hasVertices(first);
  const bool secondHas = hasVertices(second);
  // Refreshing comes before the early return, so a shape with vertices gets a current box even
  // when the other has none.
  if (firstHas) refreshPlumbLines(first, pf);
  if (secondHas) refreshPlumbLines(second, ps);
  if (!firstHas || !secondHas) return 0;
  const bool x = intervalsOverlap(first.plumbMinX, first.plumbMaxX, second.plumbMinX, second.plumbMaxX);
  const bool y = intervalsOverlap(first.plumbMinY, first.plumbMaxY, second.plumbMinY, second.plumbMaxY);
  return x && y ? 1 : 0;
}

}  // namespace detail

void UPDATEPLUMBLINES(Polygon& shape) {
  // A shape without vertices keeps its earlier plumb values; the check must come first because
  // refreshPlumbLines reads v[0] unconditionally.
  if (!detail::hasVertices(shape)) return;
  detail::refreshPlumbLines(shape, detail::placementOf(shape));
}

int32_t PLUMBLINEINTERSECTION(Polygon& first, Polygon& second) {
  const detail::Placement pf = detail::placementOf(first);
  const detail::Placement ps = detail::placementOf(second);
  return detail::refreshAndCompareBoxes(first, pf, second, ps);
}

}  // namespace kestrum
