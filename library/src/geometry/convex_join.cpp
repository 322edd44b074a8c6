// Joining triangles into convex pieces, Hertel and Mehlhorn's way: a shared
// edge between two pieces is removed when the union stays convex, here also
// only while it keeps at most maxVertices strict corners. Removing an edge
// only widens the angles at its two ends, so an edge refused once stays
// refused and one pass over the edges suffices. Long edges go first: a long
// shared edge tends to join large pieces whose union is still convex; other
// orders (shortest first, shuffled) are there for the caller to try.
//
// A piece may keep corners of 180 degrees (where a join met a straight
// angle); they are not counted, and they are left out of the result.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "pieces_work.h"

namespace kestrum::geometry {
namespace {

struct Piece {
  std::vector<uint32_t> cycle;  // counter-clockwise
  int32_t strict = 0;           // corners that are not straight
  bool alive = true;
};

uint32_t findRoot(std::vector<uint32_t>& parent, uint32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

size_t positionOf(const std::vector<uint32_t>& cycle, uint32_t v) {
  return static_cast<size_t>(std::find(cycle.begin(), cycle.end(), v) - cycle.begin());
}

}  // namespace

std::vector<std::vector<uint32_t>> joinConvex(const RegionGraph& g, const std::vector<Triangle>& triangles,
                                              int32_t maxVertices, uint32_t order) {
  const auto& pt = g.vertices;
  std::vector<Piece> pieces(triangles.size());
  // Every triangle edge as (lower vertex, higher vertex, triangle); sorted,
  // the two sides of a shared edge come together.
  struct Side {
    uint32_t lo, hi, triangle;
  };
  std::vector<Side> sides;
  sides.reserve(triangles.size() * 3);
  for (uint32_t t = 0; t < triangles.size(); ++t) {
    const Triangle& tri = triangles[t];
    pieces[t].cycle.assign(tri.begin(), tri.end());
    pieces[t].strict = 3;
    for (int i = 0; i < 3; ++i) {
      const uint32_t a = tri[i], b = tri[(i + 1) % 3];
      sides.push_back({std::min(a, b), std::max(a, b), t});
    }
  }
  std::sort(sides.begin(), sides.end(), [](const Side& p, const Side& q) {
    return p.lo != q.lo ? p.lo < q.lo : (p.hi != q.hi ? p.hi < q.hi : p.triangle < q.triangle);
  });
  struct Shared {
    uint32_t a, b;       // a -> b runs along `first`, b -> a along `second`
    uint32_t first, second;
    double length2;
  };
  std::vector<Shared> shared;
  for (size_t i = 0; i + 1 < sides.size(); ++i) {
    if (sides[i].lo != sides[i + 1].lo || sides[i].hi != sides[i + 1].hi) continue;
    const uint32_t a = sides[i].lo, b = sides[i].hi;
    // Which of the two triangles runs a -> b.
    const Triangle& t = triangles[sides[i].triangle];
    const bool forward = (t[0] == a && t[1] == b) || (t[1] == a && t[2] == b) || (t[2] == a && t[0] == b);
    const double dx = pt[a].x - pt[b].x, dy = pt[a].y - pt[b].y;
    shared.push_back({a, b, forward ? sides[i].triangle : sides[i + 1].triangle,
                      forward ? sides[i + 1].triangle : sides[i].triangle, dx * dx + dy * dy});
    ++i;
  }
  std::vector<Side>().swap(sides);
  std::sort(shared.begin(), shared.end(), [](const Shared& p, const Shared& q) {
    if (p.length2 != q.length2) return p.length2 > q.length2;
    return p.a != q.a ? p.a < q.a : p.b < q.b;
  });
  if (order == 1) std::reverse(shared.begin(), shared.end());
  if (order >= 2) {
    std::mt19937 shuffle(order);
    std::shuffle(shared.begin(), shared.end(), shuffle);
  }

  std::vector<uint32_t> parent(pieces.size());
  std::iota(parent.begin(), parent.end(), 0u);
  const auto turn = [&](uint32_t p, uint32_t v, uint32_t q) { return orientOf(pt[p], pt[v], pt[q]); };
  for (const Shared& s : shared) {
    const uint32_t p1 = findRoot(parent, s.first);
    const uint32_t p2 = findRoot(parent, s.second);
    if (p1 == p2) continue;
    std::vector<uint32_t>& c1 = pieces[p1].cycle;  // holds a -> b
    std::vector<uint32_t>& c2 = pieces[p2].cycle;  // holds b -> a
    const size_t n1 = c1.size(), n2 = c2.size();
    const size_t ia = positionOf(c1, s.a), jb = positionOf(c2, s.b);
    const uint32_t beforeA1 = c1[(ia + n1 - 1) % n1], afterB1 = c1[(ia + 2) % n1];
    const uint32_t beforeB2 = c2[(jb + n2 - 1) % n2], afterA2 = c2[(jb + 2) % n2];
    const int atA = turn(beforeA1, s.a, afterA2), atB = turn(beforeB2, s.b, afterB1);
    if (atA < 0 || atB < 0) continue;
    const int32_t strict = pieces[p1].strict + pieces[p2].strict - (turn(beforeA1, s.a, s.b) > 0) -
                           (turn(s.b, s.a, afterA2) > 0) - (turn(s.a, s.b, afterB1) > 0) -
                           (turn(beforeB2, s.b, s.a) > 0) + (atA > 0) + (atB > 0);
    if (strict > maxVertices) continue;
    // c1 from b round to a, then c2 from after a round to before b.
    std::vector<uint32_t> joined;
    joined.reserve(n1 + n2 - 2);
    for (size_t i = 0; i < n1; ++i) joined.push_back(c1[(ia + 1 + i) % n1]);
    for (size_t i = 2; i < n2; ++i) joined.push_back(c2[(jb + i) % n2]);
    pieces[p1].cycle = std::move(joined);
    pieces[p1].strict = strict;
    std::vector<uint32_t>().swap(pieces[p2].cycle);
    pieces[p2].alive = false;
    parent[p2] = p1;
  }

  std::vector<std::vector<uint32_t>> out;
  for (const Piece& p : pieces) {
    if (!p.alive) continue;
    std::vector<uint32_t> corners;
    corners.reserve(static_cast<size_t>(p.strict));
    const size_t n = p.cycle.size();
    for (size_t i = 0; i < n; ++i) {
      if (turn(p.cycle[(i + n - 1) % n], p.cycle[i], p.cycle[(i + 1) % n]) > 0) corners.push_back(p.cycle[i]);
    }
    out.push_back(std::move(corners));
  }
  return out;
}

}  // namespace kestrum::geometry
