// Flipping the shared edges of a triangulation towards Delaunay's (Lawson's
// flips): fan triangles from the monotone parts become rounder ones, and
// joining rounder triangles leaves fewer pieces. Whether a flip is allowed
// (the two triangles form a strictly convex quadrilateral) is decided
// exactly, so a flip never folds a triangle over; only the choice to flip
// (the fourth point inside the first three's circle) is measured in
// floating point, with a margin so that nearly cocircular points, such as
// the corners of pixel grids, are left alone. The number of flips is
// bounded, in case rounding would make the choice go round in circles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "pieces_work.h"

namespace kestrum::geometry {
namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Whether d lies clearly inside the circle through the counter-clockwise
// triangle a, b, c.
bool clearlyInCircle(const Point& a, const Point& b, const Point& c, const Point& d) {
  const double adx = a.x - d.x, ady = a.y - d.y, bdx = b.x - d.x, bdy = b.y - d.y, cdx = c.x - d.x, cdy = c.y - d.y;
  const double alift = adx * adx + ady * ady, blift = bdx * bdx + bdy * bdy, clift = cdx * cdx + cdy * cdy;
  const double t1 = alift * (bdx * cdy - bdy * cdx), t2 = blift * (cdx * ady - cdy * adx),
               t3 = clift * (adx * bdy - ady * bdx);
  const double det = t1 + t2 + t3;
  const double size = std::fabs(t1) + std::fabs(t2) + std::fabs(t3);
  return det > 1e-9 * size;
}

}  // namespace

void flipTowardsDelaunay(const RegionGraph& g, std::vector<Triangle>& tri) {
  const uint32_t count = static_cast<uint32_t>(tri.size());
  // Neighbour across edge i (from corner i to corner i + 1).
  std::vector<std::array<uint32_t, 3>> nb(count, {kNone, kNone, kNone});
  {
    struct Side {
      uint32_t lo, hi, t, i;
    };
    std::vector<Side> sides;
    sides.reserve(size_t{count} * 3);
    for (uint32_t t = 0; t < count; ++t)
      for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t a = tri[t][i], b = tri[t][(i + 1) % 3];
        sides.push_back({std::min(a, b), std::max(a, b), t, i});
      }
    std::sort(sides.begin(), sides.end(),
              [](const Side& p, const Side& q) { return p.lo != q.lo ? p.lo < q.lo : p.hi < q.hi; });
    for (size_t k = 0; k + 1 < sides.size(); ++k) {
      if (sides[k].lo != sides[k + 1].lo || sides[k].hi != sides[k + 1].hi) continue;
      nb[sides[k].t][sides[k].i] = sides[k + 1].t;
      nb[sides[k + 1].t][sides[k + 1].i] = sides[k].t;
      ++k;
    }
  }
  const auto& pt = g.vertices;
  const auto edgeTo = [&](uint32_t t, uint32_t other) {
    for (uint32_t i = 0; i < 3; ++i)
      if (nb[t][i] == other) return i;
    return 3u;
  };
  std::vector<uint32_t> stack(count);
  for (uint32_t t = 0; t < count; ++t) stack[t] = t;
  std::vector<bool> queued(count, true);
  size_t budget = size_t{count} * 8 + 64;
  while (!stack.empty() && budget > 0) {
    const uint32_t t = stack.back();
    stack.pop_back();
    queued[t] = false;
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t u = nb[t][i];
      if (u == kNone) continue;
      const uint32_t a = tri[t][i], b = tri[t][(i + 1) % 3], c = tri[t][(i + 2) % 3];
      const uint32_t j = edgeTo(u, t);
      const uint32_t d = tri[u][(j + 2) % 3];
      if (!clearlyInCircle(pt[a], pt[b], pt[c], pt[d])) continue;
      if (orientOf(pt[c], pt[a], pt[d]) <= 0 || orientOf(pt[d], pt[b], pt[c]) <= 0) continue;
      const uint32_t tBC = nb[t][(i + 1) % 3], tCA = nb[t][(i + 2) % 3];
      const uint32_t uAD = nb[u][(j + 1) % 3], uDB = nb[u][(j + 2) % 3];
      tri[t] = {c, a, d};
      nb[t] = {tCA, uAD, u};
      tri[u] = {d, b, c};
      nb[u] = {uDB, tBC, t};
      if (uAD != kNone) nb[uAD][edgeTo(uAD, u)] = t;
      if (tBC != kNone) nb[tBC][edgeTo(tBC, t)] = u;
      --budget;
      for (uint32_t w : {t, u})
        if (!queued[w]) {
          queued[w] = true;
          stack.push_back(w);
        }
      break;  // t changed: its edges are looked at again when it comes up
    }
  }
}

}  // namespace kestrum::geometry
