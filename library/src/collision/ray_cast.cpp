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
#include <cstddef>
#include <cstdint>

#include "collision/kernel_choice.h"
#include "collision/ray_lanes.h"
#include "collision/vertex_in_shape.h"
#include "collision/x86_kernels.h"
#include "geometry/exact_predicates.h"
#include "kestrum/kestrum.h"
#include "collision/shape_overlap.h"

namespace kestrum {
namespace {

using geometry::orient2d;
using detail::orientSoon;
using detail::sureOrient;

using detail::Ray;

inline double lesser(double a, double b) { return b < a ? b : a; }
inline double greater(double a, double b) { return b > a ? b : a; }

Ray rayOf(const Vertex& from, const Vertex& to) {
  Ray r{from.x, from.y, to.x, to.y, to.x - from.x, to.y - from.y, 0, 0, 0, 0};
  r.minX = lesser(from.x, to.x), r.maxX = greater(from.x, to.x);
  r.minY = lesser(from.y, to.y), r.maxY = greater(from.y, to.y);
  return r;
}

// Into [0, 1]; NaN (from an underflow to zero below) as 0.
double clampFraction(double t) { return t > 0.0 ? (t < 1.0 ? t : 1.0) : 0.0; }

// dot(p - from, d) / dot(d, d): where the point p of the ray's line lies
// along it.
double projection(const Ray& r, double px, double py) {
  return clampFraction(((px - r.fx) * r.dx + (py - r.fy) * r.dy) / (r.dx * r.dx + r.dy * r.dy));
}

// The fraction along the ray of the first point of segment [a, b], which
// is known to meet it; oa and ob are the sides of a and b of the ray's line
// (orient2d(from, to, .)).
double fractionAt(const Ray& r, double ax, double ay, double bx, double by, int oa, int ob) {
  if (oa != 0 || ob != 0) {
    // One crossing point: neither the ray nor the segment is a point here,
    // and they are not parallel.
    const double ex = bx - ax, ey = by - ay;
    const double across = r.dx * ey - r.dy * ex;
    if (across != 0.0) [[likely]] return clampFraction(((ax - r.fx) * ey - (ay - r.fy) * ex) / across);
    // Nearly parallel, so that the rounded cross product of the directions
    // vanished: the crossing point is an end on the ray's line, or else is
    // found along the segment from its ends' distances to that line.
    if (oa == 0) return projection(r, ax, ay);
    if (ob == 0) return projection(r, bx, by);
    const double da = std::fabs(r.dx * (ay - r.fy) - r.dy * (ax - r.fx));
    const double db = std::fabs(r.dx * (by - r.fy) - r.dy * (bx - r.fx));
    const double u = da + db > 0.0 ? da / (da + db) : 0.5;
    return projection(r, ax + u * ex, ay + u * ey);
  }
  if (r.dx == 0.0 && r.dy == 0.0) return 0.0;
  // On the ray's line: the ray starts on the segment, or the nearer end is
  // where it first meets it.
  if (lesser(ax, bx) <= r.fx && r.fx <= greater(ax, bx) && lesser(ay, by) <= r.fy && r.fy <= greater(ay, by)) {
    return 0.0;
  }
  return lesser(projection(r, ax, ay), projection(r, bx, by));
}

// The unit normal of segment [a, b] on the side of the ray's start; for a
// start on the segment's line, the one facing against the ray. A segment
// that is a point gives the ray's reverse direction. side is
// orient2d(a, b, from), found when the segment was tested.
void normalOf(const Ray& r, double ax, double ay, double bx, double by, int side, double& nx, double& ny) {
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
  // On the segment's line: against the ray, the normal's dot product with
  // the ray's direction (cross(b - a, to - from)) negative.
  // Which way it faces is as good as random from ray to ray, so the sign is
  // flipped by a mask rather than a branch (the same bits as negating).
  const bool against = ex * r.dy - ey * r.dx > 0.0;
  const bool flip = static_cast<int>(side < 0) | (static_cast<int>(side == 0) & static_cast<int>(against));
  const uint64_t sign = static_cast<uint64_t>(flip) << 63;
  nx = std::bit_cast<double>(std::bit_cast<uint64_t>(nx) ^ sign);
  ny = std::bit_cast<double>(std::bit_cast<uint64_t>(ny) ^ sign);
}

using detail::hasVertices;

// The vertex's side of the ray's line, if sure: orient2d(from, to, (x, y)).
inline int sureSideOfRay(const Ray& r, double x, double y) { return sureOrient(r.fx, r.fy, r.tx, r.ty, x, y); }

inline int sideOfRay(const Ray& r, double x, double y) {
  const int side = sureSideOfRay(r, x, y);
  return side != 0 ? side : orient2d(r.fx, r.fy, r.tx, r.ty, x, y);
}

// Where segment [a, b] (a == b for a single point) first meets the ray,
// given its ends' sides of the ray's line (as and bs), which are known not
// to be strictly the same: the fraction, or infinity when they do not meet.
// fromSide is set to orient2d(a, b, from).
double meetAt(const Ray& r, double ax, double ay, int as, double bx, double by, int bs, int& fromSide) {
  fromSide = orientSoon(ax, ay, bx, by, r.fx, r.fy);
  if (as != 0 || bs != 0) [[likely]] {
    // The segment's ends are not both on the ray's line: the ray's ends
    // must not lie strictly on one side of the segment's. Whether they do
    // is as good as random, so the fraction is computed either way and the
    // outcome chosen without a branch.
    const int toSide = orientSoon(ax, ay, bx, by, r.tx, r.ty);
    // The ray's line crosses the segment's at one point; an end of the ray
    // on the segment's line is that point.
    const double crossing = fromSide == 0 ? 0.0 : (toSide == 0 ? 1.0 : fractionAt(r, ax, ay, bx, by, as, bs));
    constexpr double kMissed[2] = {INFINITY, 0.0};
    return crossing + kMissed[fromSide * toSide <= 0];
  }
  // All on one line (for a ray of no length, when the segment's line passes
  // through it): they meet when their boxes do.
  const bool meets = fromSide == 0 && lesser(ax, bx) <= r.maxX && greater(ax, bx) >= r.minX &&
                     lesser(ay, by) <= r.maxY && greater(ay, by) >= r.minY;
  return meets ? fractionAt(r, ax, ay, bx, by, as, bs) : INFINITY;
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
  int startSide = 0;  // orient2d(hit segment's ends, the ray's start)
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
    int fromSide;
    const double t = meetAt(r, ax, ay, as, x, y, side, fromSide);
    const bool better = t < firstT;
    firstT = better ? t : firstT;
    firstK = better ? k : firstK;
    hx0 = better ? ax : hx0, hy0 = better ? ay : hy0, hx1 = better ? x : hx1, hy1 = better ? y : hy1;
    startSide = better ? fromSide : startSide;
  }
};

// Shapes up to this many vertices are placed all at once and their sides
// found in loops without branches; larger ones a vertex at a time, with no
// memory taken.
constexpr int32_t kAtOnce = 64;


// The hit at fraction t on segment k from a to b; side is orient2d(a, b, from).
void fillHit(const Ray& r, double t, int32_t k, double ax, double ay, double bx, double by, int side, RayHit& hit) {
  hit.fraction = t;
  hit.x = r.fx + t * r.dx;
  hit.y = r.fy + t * r.dy;
  hit.segment = k;
  normalOf(r, ax, ay, bx, by, side, hit.normalX, hit.normalY);
}

// The filter for a vertex's side of the ray's line: see ray_lanes.h.
using detail::kRaySideBound;
using detail::kRaySideFloor;

// The world positions of vertices [0, n) (n at most kAtOnce) and which of
// them lie surely left of the ray's line (orient2d(from, to, .) > 0, bit k
// of left) and surely right of it.
struct PlacedSides {
  double xs[kAtOnce + 4];  // room for a last group of four lanes
  double ys[kAtOnce + 4];
  uint64_t left = 0;
  uint64_t right = 0;
  bool finite = true;
};

// Vertices [first, n) a vertex at a time; toWorld's arithmetic, so bit for
// bit the world copy's coordinates.
void placeSidesScalar(const Vertex* v, int32_t first, int32_t n, const detail::Placement& p, const Ray& r,
                      PlacedSides& out) {
  double det[kAtOnce], bound[kAtOnce];
  int notFinite = 0;
  for (int32_t k = first; k < n; ++k) {
    double x, y;
    detail::toWorld(p, v[k].x, v[k].y, x, y);
    out.xs[k] = x, out.ys[k] = y;
    notFinite |= static_cast<int>((x - x) + (y - y) != 0.0);  // NaN for NaN and infinity
    const double along = r.dx * (y - r.fy), across = r.dy * (x - r.fx);
    det[k] = along - across;
    bound[k] = kRaySideBound * (std::fabs(along) + std::fabs(across)) + kRaySideFloor;
  }
  // Apart from the loop above, which then has no dependence from one vertex
  // to the next.
  uint64_t left = 0, right = 0;
  for (int32_t k = first; k < n; ++k) {
    left |= static_cast<uint64_t>(det[k] > bound[k]) << k;
    right |= static_cast<uint64_t>(det[k] < -bound[k]) << k;
  }
  out.left |= left, out.right |= right;
  out.finite = out.finite && notFinite == 0;
}

#ifdef KESTRUM_X86_KERNELS
// The same, four vertices at a time in AVX lanes (the same operations lane
// by lane, so the same bits), the rest as above.
__attribute__((target("avx"))) void placeSidesAvx(const Vertex* v, int32_t n, const detail::Placement& p,
                                                  const Ray& r, PlacedSides& out) {
  const __m256d c = _mm256_set1_pd(p.c), s = _mm256_set1_pd(p.s), scale = _mm256_set1_pd(p.scale);
  const __m256d ox = _mm256_set1_pd(p.x), oy = _mm256_set1_pd(p.y);
  const __m256d fx = _mm256_set1_pd(r.fx), fy = _mm256_set1_pd(r.fy);
  const __m256d dx = _mm256_set1_pd(r.dx), dy = _mm256_set1_pd(r.dy);
  const __m256d signBit = _mm256_set1_pd(-0.0), boundFactor = _mm256_set1_pd(kRaySideBound);
  const __m256d floor = _mm256_set1_pd(kRaySideFloor);
  __m256d nonFinite = _mm256_setzero_pd();  // lanes stay 0 while every coordinate is finite
  uint64_t left = 0, right = 0;
  // The last one to three vertices go through the same lanes from a copy
  // padded with zeros (whose lanes are dropped below).
  double tail[8] = {};
  for (int32_t k = 0; k < n; k += 4) {
    const double* group = &v[k].x;
    std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(sizeof(Vertex) / sizeof(double));
    if (k + 4 > n) {
      for (int32_t j = 0; j < n - k; ++j) tail[2 * j] = v[k + j].x, tail[2 * j + 1] = v[k + j].y;
      group = tail, stride = 2;
    }
    // (x0, y0, x2, y2) and (x1, y1, x3, y3), then x and y in lane order.
    const __m256d even =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(group)), _mm_loadu_pd(group + 2 * stride), 1);
    const __m256d odd =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(group + stride)), _mm_loadu_pd(group + 3 * stride), 1);
    const __m256d px = _mm256_unpacklo_pd(even, odd), py = _mm256_unpackhi_pd(even, odd);
    const __m256d rx = _mm256_sub_pd(_mm256_mul_pd(c, px), _mm256_mul_pd(s, py));
    const __m256d ry = _mm256_add_pd(_mm256_mul_pd(s, px), _mm256_mul_pd(c, py));
    const __m256d x = _mm256_add_pd(_mm256_mul_pd(scale, rx), ox);
    const __m256d y = _mm256_add_pd(_mm256_mul_pd(scale, ry), oy);
    _mm256_storeu_pd(out.xs + k, x);
    _mm256_storeu_pd(out.ys + k, y);
    nonFinite = _mm256_or_pd(nonFinite, _mm256_add_pd(_mm256_sub_pd(x, x), _mm256_sub_pd(y, y)));
    const __m256d along = _mm256_mul_pd(dx, _mm256_sub_pd(y, fy)), across = _mm256_mul_pd(dy, _mm256_sub_pd(x, fx));
    const __m256d det = _mm256_sub_pd(along, across);
    const __m256d size = _mm256_add_pd(_mm256_andnot_pd(signBit, along), _mm256_andnot_pd(signBit, across));
    const __m256d bound = _mm256_add_pd(_mm256_mul_pd(boundFactor, size), floor);
    left |= static_cast<uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(det, bound, _CMP_GT_OQ))) << k;
    right |= static_cast<uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(det, _mm256_xor_pd(bound, signBit), _CMP_LT_OQ)))
             << k;
  }
  const uint64_t used = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  out.left = left & used, out.right = right & used;
  out.finite = _mm256_movemask_pd(_mm256_cmp_pd(nonFinite, _mm256_setzero_pd(), _CMP_NEQ_UQ)) == 0;
}
#endif

// The first hit on a shape of at most kAtOnce vertices. Each vertex's side
// of the ray's line is filtered without a branch per vertex (which side a
// vertex lies on is as good as random, so branches on it would be
// mispredicted often) into two bit masks. A segment whose two ends lie
// surely on one side cannot meet the ray; only the rest, none or two of a
// convex shape's as a rule, are looked at one by one, with the pen-up flags
// and exact sides. False when a coordinate is not finite.
bool castSmall(const Polygon& shape, const detail::Placement& p, const Ray& r, double best, RayHit& hit) {
  const Vertex* v = shape.vertices;
  const int32_t n = shape.vertexCount;
  PlacedSides placed;
#ifdef KESTRUM_X86_KERNELS
  if (detail::kernels().level >= 1) {
    placeSidesAvx(v, n, p, r, placed);
  } else {
    placeSidesScalar(v, 0, n, p, r, placed);
  }
#else
  placeSidesScalar(v, 0, n, p, r, placed);
#endif
  if (!placed.finite) return false;
  const uint64_t left = placed.left, right = placed.right;
  const double* xs = placed.xs;
  const double* ys = placed.ys;
  // Segment k runs from vertex k - 1 to vertex k; a stroke's start is kept
  // for the case of a single point (vertex 0 only when it is one).
  const uint64_t oneSide = (left & (left << 1)) | (right & (right << 1));
  const bool firstIsPoint = n == 1 || v[1].penUp != 0;
  uint64_t candidates =
      ~oneSide & (n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1) & ~static_cast<uint64_t>(!firstIsPoint);
  // The side from the masks without a branch on it (as good as random);
  // the exact predicate for the rare unsure vertex.
  const auto exactSide = [&](int32_t k) {
    const int sure = static_cast<int>(left >> k & 1) - static_cast<int>(right >> k & 1);
    return sure != 0 ? sure : orient2d(r.fx, r.fy, r.tx, r.ty, xs[k], ys[k]);
  };
  // The best so far in plain variables, chosen without branches (which
  // candidate wins is as good as random); the segment's ends are looked up
  // once at the end.
  double bestT = best;
  int32_t bestK = -1;
  int bestSide = 0;
  while (candidates != 0) {
    const int32_t k = std::countr_zero(candidates);
    candidates &= candidates - 1;
    const int side = exactSide(k);
    int first = side;
    double ax = xs[k], ay = ys[k];
    if (k == 0 || v[k].penUp != 0) [[unlikely]] {
      const bool point = k + 1 == n || v[k + 1].penUp != 0;
      if (!point || side != 0) continue;
    } else {
      first = exactSide(k - 1), ax = xs[k - 1], ay = ys[k - 1];
      if (first * side > 0) continue;
    }
    int fromSide;
    const double t = meetAt(r, ax, ay, first, xs[k], ys[k], side, fromSide);
    // All ones when this segment is hit first so far: selected by masks, as
    // the compiler would otherwise branch.
    const uint64_t better = uint64_t{0} - static_cast<uint64_t>(t < bestT);
    bestT = std::bit_cast<double>((std::bit_cast<uint64_t>(t) & better) |
                                  (std::bit_cast<uint64_t>(bestT) & ~better));
    bestK = static_cast<int32_t>((static_cast<uint64_t>(k) & better) | (static_cast<uint64_t>(bestK) & ~better));
    bestSide = static_cast<int>((static_cast<uint64_t>(fromSide) & better) | (static_cast<uint64_t>(bestSide) & ~better));
  }
  if (bestK < 0) return false;
  const int32_t a = bestK == 0 || v[bestK].penUp != 0 ? bestK : bestK - 1;
  fillHit(r, bestT, bestK, xs[a], ys[a], xs[bestK], ys[bestK], bestSide, hit);
  return true;
}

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
#ifdef KESTRUM_X86_KERNELS
  // A small single stroke (the usual body: a closed convex ring) all in
  // AVX-512 lanes, or AVX ones; what they leave undecided goes the general
  // way.
  if (const int level = detail::kernels().level; n <= 9 && level >= 1) {
    const detail::LaneAnswer answer = level >= 2 ? detail::castSingleStrokeAvx512(v, n, p, r, best, hit)
                                                 : detail::castSingleStrokeAvx(v, n, p, r, best, hit);
    if (answer != detail::LaneAnswer::kUndecided) return answer == detail::LaneAnswer::kHit;
  }
#endif
  if (n <= kAtOnce) return castSmall(shape, p, r, best, hit);
  FirstHit search{r, v, n, best};
  bool finite = true;
  for (int32_t k = 0; k < n; ++k) {
    const double x = detail::worldX(p, v[k]), y = detail::worldY(p, v[k]);
    finite = finite && std::isfinite(x) && std::isfinite(y);
    search.visit(k, x, y, sideOfRay(r, x, y));
  }
  if (!finite || search.firstK < 0) return false;
  fillHit(r, search.firstT, search.firstK, search.hx0, search.hy0, search.hx1, search.hy1, search.startSide, hit);
  return true;
}

// True when the ray's box lies apart from a box around the shape that holds
// every placed vertex, found without sine or cosine: a stored point p lands
// within scale * |p| <= scale * sqrt(2) * max(|px|, |py|) of the origin on
// each axis, up to a few rounding units of that and of the origin's
// coordinate, which the margins cover many times over (and an absolute one
// whatever underflow loses). A NaN anywhere rejects nothing.
bool surelyMissed(const Polygon& shape, const Ray& r) {
  double reach = 0.0;
  for (int32_t k = 0; k < shape.vertexCount; ++k) {
    reach = greater(reach, greater(std::fabs(shape.vertices[k].x), std::fabs(shape.vertices[k].y)));
  }
  constexpr double kSqrt2WithMargin = 1.4142135623730951 * (1.0 + 0x1p-40);
  constexpr double kOriginMargin = 0x1p-50, kFloor = 0x1p-1000;
  const double spread = std::fabs(shape.scale) * reach * kSqrt2WithMargin;
  const double aroundX = spread + std::fabs(shape.x) * kOriginMargin + kFloor;
  const double aroundY = spread + std::fabs(shape.y) * kOriginMargin + kFloor;
  return r.maxX < shape.x - aroundX || r.minX > shape.x + aroundX || r.maxY < shape.y - aroundY ||
         r.minY > shape.y + aroundY;
}

}  // namespace

int32_t RAYCAST(const Polygon& shape, const Vertex& from, const Vertex& to, RayHit& hit) {
  const Ray r = rayOf(from, to);
  if (!std::isfinite(r.fx) || !std::isfinite(r.fy) || !std::isfinite(r.tx) || !std::isfinite(r.ty)) return 0;
  // castOne writes hit only when it finds one.
  if (!castOne(shape, r, INFINITY, hit)) return 0;
  hit.shape = 0;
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
    if (surelyMissed(shape, r)) continue;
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
