// RAYCAST and RAYCASTLIST: where a segment from `from` to `to` first meets a
// shape's drawn segments.
//
// The shape is walked once, each vertex placed in the world where it is
// needed with exactly the world copy's arithmetic (so no memory is taken).
// For each drawn segment (see shape_overlap.h for which those are) whose box
// meets the ray's box, whether the two meet is decided exactly
// (segmentsMeet); only then is the fraction along the ray computed:
//   - segments crossing the ray's line at one point:
//       t = cross(a - from, b - a) / cross(to - from, b - a);
//   - segments on the ray's line: 0 when the ray starts on the segment,
//     else the nearer end's projection dot(end - from, d) / dot(d, d).
// The first hit is the smallest fraction; among equal fractions, the
// lowest segment number.
#include <bit>
#include <cmath>
#include <cstdint>

#include "collision/vertex_in_shape.h"
#include "geometry/exact_predicates.h"
#include "kestrum/kestrum.h"
#include "collision/shape_overlap.h"

namespace kestrum {
namespace {

using geometry::orient2d;
using detail::orientSoon;
using detail::sureOrient;

struct Ray {
  double fx, fy, tx, ty;          // from and to
  double dx, dy;                  // to - from
  double minX, maxX, minY, maxY;  // the ray's box
};

inline double lesser(double a, double b) { return b < a ? b : a; }
inline double greater(double a, double b) { return b > a ? b : a; }

Ray rayOf(const Vertex& from, const Vertex& to) {
  Ray r{from.x, from.y, to.x, to.y, to.x - from.x, to.y - from.y, 0, 0, 0, 0};
  r.minX = lesser(from.x, to.x), r.maxX = greater(from.x, to.x);
  r.minY = lesser(from.y, to.y), r.maxY = greater(from.y, to.y);
  return r;
}

double clampFraction(double t) { return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t); }

// The fraction along the ray of the first point of segment [a, b], which
// is known to meet it; oa and ob are the sides of a and b of the ray's line
// (orient2d(from, to, .)).
double fractionAt(const Ray& r, double ax, double ay, double bx, double by, int oa, int ob) {
  if (oa != 0 || ob != 0) {
    // One crossing point: neither the ray nor the segment is a point here,
    // and they are not parallel.
    const double ex = bx - ax, ey = by - ay;
    return clampFraction(((ax - r.fx) * ey - (ay - r.fy) * ex) / (r.dx * ey - r.dy * ex));
  }
  if (r.dx == 0.0 && r.dy == 0.0) return 0.0;
  // On the ray's line: the ray starts on the segment, or the nearer end is
  // where it first meets it.
  if (lesser(ax, bx) <= r.fx && r.fx <= greater(ax, bx) && lesser(ay, by) <= r.fy && r.fy <= greater(ay, by)) {
    return 0.0;
  }
  const double length = r.dx * r.dx + r.dy * r.dy;
  const double ta = ((ax - r.fx) * r.dx + (ay - r.fy) * r.dy) / length;
  const double tb = ((bx - r.fx) * r.dx + (by - r.fy) * r.dy) / length;
  return clampFraction(lesser(ta, tb));
}

// The unit normal of segment [a, b] on the side of the ray's start; for a
// start on the segment's line, the one facing against the ray. A segment
// that is a point gives the ray's reverse direction.
void normalOf(const Ray& r, double ax, double ay, double bx, double by, double& nx, double& ny) {
  const double ex = bx - ax, ey = by - ay;
  if (ex == 0.0 && ey == 0.0) {
    const double length = std::sqrt(r.dx * r.dx + r.dy * r.dy);
    nx = length > 0.0 ? -r.dx / length : 0.0;
    ny = length > 0.0 ? -r.dy / length : 0.0;
    return;
  }
  const double length = std::sqrt(ex * ex + ey * ey);
  nx = -ey / length, ny = ex / length;
  // orient2d(a, b, p) has the sign of cross(b - a, p - a), which is the
  // sign of the normal (-ey, ex) dotted with p - a.
  const int side = orient2d(ax, ay, bx, by, r.fx, r.fy);
  // On the segment's line: against the ray, the normal's dot product with
  // the ray's direction (cross(b - a, to - from)) negative.
  const bool flip = side != 0 ? side < 0 : ex * r.dy - ey * r.dx > 0.0;
  if (flip) nx = -nx, ny = -ny;
}

using detail::hasVertices;

// The vertex's side of the ray's line, if sure: orient2d(from, to, (x, y)).
inline int sureSideOfRay(const Ray& r, double x, double y) { return sureOrient(r.fx, r.fy, r.tx, r.ty, x, y); }

inline int sideOfRay(const Ray& r, double x, double y) {
  const int side = sureSideOfRay(r, x, y);
  return side != 0 ? side : orient2d(r.fx, r.fy, r.tx, r.ty, x, y);
}

// The search for the first hit, fed one vertex at a time with its world
// position and its side of the ray's line.
struct FirstHit {
  const Ray& r;
  const Vertex* v;
  int32_t n;
  double firstT;
  int32_t firstK = -1;
  double hx0 = 0, hy0 = 0, hx1 = 0, hy1 = 0;
  double px = 0, py = 0;  // the previous vertex's world position and side
  int ps = 0;

  void visit(int32_t k, double x, double y, int side) {
    const bool starts = k == 0 || v[k].penUp != 0;
    const bool point = starts && (k + 1 == n || v[k + 1].penUp != 0);
    if ((!starts || point) && (point ? side : ps) * side <= 0) {
      if (point) {
        consider(k, x, y, side, x, y, side);
      } else {
        consider(k, px, py, ps, x, y, side);
      }
    }
    px = x, py = y, ps = side;
  }

  // Segment k from a to b (a == b for a single point), whose ends' sides of
  // the ray's line (as and bs) are known not to be strictly the same.
  void consider(int32_t k, double ax, double ay, int as, double x, double y, int side) {
    bool meets;
    if (as != 0 || side != 0) {
      // The segment's ends are not both on the ray's line: the ray's ends
      // must not lie strictly on one side of the segment's.
      meets = orientSoon(ax, ay, x, y, r.fx, r.fy) * orientSoon(ax, ay, x, y, r.tx, r.ty) <= 0;
    } else {
      // All on one line (for a ray of no length, when the segment's line
      // passes through it): they meet when their boxes do.
      meets = orient2d(ax, ay, x, y, r.fx, r.fy) == 0 && lesser(ax, x) <= r.maxX && greater(ax, x) >= r.minX &&
              lesser(ay, y) <= r.maxY && greater(ay, y) >= r.minY;
    }
    if (meets) {
      const double t = fractionAt(r, ax, ay, x, y, as, side);
      if (t < firstT) firstT = t, firstK = k, hx0 = ax, hy0 = ay, hx1 = x, hy1 = y;
    }
  }
};

// Shapes up to this many vertices are placed all at once, in vector lanes
// where the processor has them, and their sides found in one loop without
// branches; larger ones a vertex at a time, with no memory taken.
constexpr int32_t kAtOnce = 64;

// The first hit on shape at a fraction below best; true when one was
// found, with hit filled (all but its shape).
//
// Each vertex's side of the ray's line is found once (exactly); a segment
// whose two ends lie strictly on one side cannot meet the ray, which
// settles most segments with no further test. The rest go through the
// remaining half of the exact meeting test (segmentsMeet's, with these
// sides as its first two signs).
bool castOne(const Polygon& shape, const Ray& r, double best, RayHit& hit) {
  if (!hasVertices(shape)) return false;
  const detail::Placement p = detail::placementOf(shape);
  const Vertex* v = shape.vertices;
  const int32_t n = shape.vertexCount;
  FirstHit search{r, v, n, best};
  if (n <= kAtOnce) {
    double xs[kAtOnce + 4], ys[kAtOnce + 4];
    if (!detail::placeRing(shape, p, xs, ys)) {  // not tame: perhaps not finite
      for (int32_t k = 1; k <= n; ++k) {
        if (!std::isfinite(xs[k]) || !std::isfinite(ys[k])) return false;
      }
    }
    // The vertices' sure sides, and the segments whose ends are not sure to
    // lie strictly on one side, as a bit mask, without a branch per vertex
    // (which side a vertex lies on is as good as random, so branches on it
    // would be mispredicted often; they cost more than all the rest). Only
    // those candidates, none or two of a convex shape's as a rule, are
    // looked at one by one, with the pen-up flags: a single point is a
    // candidate by its own unsure side.
    int sides[kAtOnce];
    uint64_t candidates = 0;
    int before = 1;  // vertex 0 starts a stroke: its bit stands for a single point only
    for (int32_t k = 0; k < n; ++k) {
      const int side = sureSideOfRay(r, xs[k + 1], ys[k + 1]);
      sides[k] = side;
      candidates |= static_cast<uint64_t>((before * side <= 0) | (side == 0)) << k;
      before = side;
    }
    const auto exactSide = [&](int32_t k) {
      return sides[k] != 0 ? sides[k] : orient2d(r.fx, r.fy, r.tx, r.ty, xs[k + 1], ys[k + 1]);
    };
    while (candidates != 0) {
      const int32_t k = std::countr_zero(candidates);
      candidates &= candidates - 1;
      if (k == 0 || v[k].penUp != 0) {
        const bool point = k + 1 == n || v[k + 1].penUp != 0;
        if (point && exactSide(k) == 0) search.consider(k, xs[k + 1], ys[k + 1], 0, xs[k + 1], ys[k + 1], 0);
        continue;
      }
      const int side = exactSide(k), first = exactSide(k - 1);
      if (first * side <= 0) search.consider(k, xs[k], ys[k], first, xs[k + 1], ys[k + 1], side);
    }
  } else {
    bool finite = true;
    for (int32_t k = 0; k < n; ++k) {
      const double x = detail::worldX(p, v[k]), y = detail::worldY(p, v[k]);
      finite &= std::isfinite(x) & std::isfinite(y);
      search.visit(k, x, y, sideOfRay(r, x, y));
    }
    if (!finite) return false;
  }
  if (search.firstK < 0) return false;
  hit.fraction = search.firstT;
  hit.x = r.fx + search.firstT * r.dx;
  hit.y = r.fy + search.firstT * r.dy;
  hit.segment = search.firstK;
  normalOf(r, search.hx0, search.hy0, search.hx1, search.hy1, hit.normalX, hit.normalY);
  return true;
}

}  // namespace

int32_t RAYCAST(const Polygon& shape, const Vertex& from, const Vertex& to, RayHit& hit) {
  const Ray r = rayOf(from, to);
  if (!std::isfinite(r.fx) || !std::isfinite(r.fy) || !std::isfinite(r.tx) || !std::isfinite(r.ty)) return 0;
  RayHit found;
  if (!castOne(shape, r, INFINITY, found)) return 0;
  found.shape = 0;
  hit = found;
  return 1;
}

int32_t RAYCASTLIST(const Polygon* shapes, int32_t count, const Vertex& from, const Vertex& to, RayHit& hit) {
  const Ray r = rayOf(from, to);
  if (shapes == nullptr || !std::isfinite(r.fx) || !std::isfinite(r.fy) || !std::isfinite(r.tx) ||
      !std::isfinite(r.ty)) {
    return 0;
  }
  RayHit best;
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    const Polygon& shape = shapes[i];
    if (!hasVertices(shape)) continue;
    // The box first: the ray misses it when their boxes are apart or all
    // four corners lie strictly on one side of the ray's line (exact).
    const detail::Placement p = detail::placementOf(shape);
    double minX = detail::worldX(p, shape.vertices[0]), maxX = minX;
    double minY = detail::worldY(p, shape.vertices[0]), maxY = minY;
    for (int32_t k = 1; k < shape.vertexCount; ++k) {
      const double x = detail::worldX(p, shape.vertices[k]), y = detail::worldY(p, shape.vertices[k]);
      minX = lesser(minX, x), maxX = greater(maxX, x), minY = lesser(minY, y), maxY = greater(maxY, y);
    }
    if (!(minX <= r.maxX && maxX >= r.minX && minY <= r.maxY && maxY >= r.minY)) continue;
    const int c0 = orient2d(r.fx, r.fy, r.tx, r.ty, minX, minY), c1 = orient2d(r.fx, r.fy, r.tx, r.ty, maxX, minY);
    const int c2 = orient2d(r.fx, r.fy, r.tx, r.ty, maxX, maxY), c3 = orient2d(r.fx, r.fy, r.tx, r.ty, minX, maxY);
    if ((c0 > 0 && c1 > 0 && c2 > 0 && c3 > 0) || (c0 < 0 && c1 < 0 && c2 < 0 && c3 < 0)) continue;
    RayHit h;
    if (castOne(shape, r, any ? best.fraction : INFINITY, h)) {
      h.shape = i;
      best = h;
      any = true;
    }
  }
  if (!any) return 0;
  hit = best;
  return 1;
}

}  // namespace kestrum
