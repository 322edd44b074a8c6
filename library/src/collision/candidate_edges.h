// The candidate walk of the point tests for larger shapes: the filter
// kernels' masks give, 64 edges at a time, the edges whose ends lie on
// opposite sides of the point's height; only those go through the exact
// per-edge rule. Both tests only need the parity of the number of counted
// edges, so the order in which candidates are visited does not change the
// answer.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "collision/edge_lanes.h"
#include "collision/edge_rules.h"
#include "collision/kernel_choice.h"
#include "shapes/placement.h"

namespace kestrum::detail {

// Walks the edges of an n-vertex ring (n >= 1) chunk by chunk. Edge i runs
// from vertex i - 1 to vertex i; edge 0 is the closing edge from vertex n - 1.
// masksOf(base, len) gives the side masks of vertices base..base+len-1,
// lastLow/lastHigh the sides of vertex n - 1. countEdge(j, i) is called for
// each edge from j to i whose ends lie on opposite sides (one low, the other
// high) and returns 1 when that edge counts. Returns how many counted.
template <class MasksOf, class CountEdge>
int countEdges(int n, bool lastLow, bool lastHigh, MasksOf&& masksOf, CountEdge&& countEdge) {
  uint64_t carryLow = lastLow ? 1 : 0;
  uint64_t carryHigh = lastHigh ? 1 : 0;
  int count = 0;
  for (int base = 0; base < n; base += 64) {
    const int len = std::min(64, n - base);
    const SideMasks m = masksOf(base, len);
    // Bit k of the shifted masks is the side of the vertex before vertex k.
    const uint64_t prevLow = (m.low << 1) | carryLow;
    const uint64_t prevHigh = (m.high << 1) | carryHigh;
    uint64_t candidates = (m.low & prevHigh) | (prevLow & m.high);
    carryLow = (m.low >> (len - 1)) & 1;
    carryHigh = (m.high >> (len - 1)) & 1;
    while (candidates != 0) {
      const int i = base + std::countr_zero(candidates);
      candidates &= candidates - 1;
      count += countEdge(i == 0 ? n - 1 : i - 1, i);
    }
  }
  return count;
}

// The count of countEdge over the candidate edges of a shape's world ring,
// for a point at height py; kInclusive picks INPOLY's "low".
template <bool kInclusive, class CountEdge>
int countShapeEdges(const Kernels& k, const Vertex* v, int n, const Placement& p, double py,
                    CountEdge&& countEdge) {
  const double lastY = worldY(p, v[n - 1]);
  const bool lastLow = isLow<kInclusive>(lastY, py);
  const bool lastHigh = lastY >= py;
  Band band;
  if (n >= k.bandMinVertices && bandAround(p, py, band)) {
    return countEdges(
        n, lastLow, lastHigh, [&](int base, int len) { return k.shapeBand(v + base, len, p, band); }, countEdge);
  }
  const auto exact = kInclusive ? k.shapeInclusive : k.shapeStrict;
  return countEdges(
      n, lastLow, lastHigh, [&](int base, int len) { return exact(v + base, len, p, py); }, countEdge);
}

// POINTINPOLYGON's count on world coordinates xs, ys of an n-vertex ring.
inline int crossingsLeftWorld(const Kernels& k, const double* xs, const double* ys, int n, double px, double py) {
  return countEdges(
      n, ys[n - 1] < py, ys[n - 1] >= py,
      [&](int base, int len) { return k.worldStrict(ys + base, len, py); },
      [&](int j, int i) { return crossesLeft(xs[i], ys[i], xs[j], ys[j], px, py); });
}

// The count over a shape of up to 64 vertices whose exact side masks are
// known (bit k for vertex k; for INPOLY "low" includes the point's height):
// only the edges with one end on each side are placed in full, and they go
// through the rules for edges known to cross or span the height, which
// branch on nothing but the rare unsure edge. The rules give 0 for every
// edge left out (both ends on one side, or a NaN height), so the count is
// theirs.
template <bool kInPoly>
inline int countMaskedEdges(uint64_t low, uint64_t high, const Vertex* v, int n, const Placement& p, double px,
                            double py) {
  // Bit i of the shifted masks is the side of vertex i - 1, bit 0 that of the
  // last vertex (the closing edge).
  const int last = n - 1;
  const uint64_t prevLow = (low << 1) | ((low >> last) & 1);
  const uint64_t prevHigh = (high << 1) | ((high >> last) & 1);
  uint64_t candidates = (low & prevHigh) | (prevLow & high);
#ifdef KESTRUM_EDGE_LANES
  return countCandidateEdges<kInPoly>(candidates, 0, v, n, p, px, py);
#else
  int count = 0;
  while (candidates != 0) {
    const int i = std::countr_zero(candidates);
    candidates &= candidates - 1;
    const int j = i == 0 ? last : i - 1;
    const double xi = worldX(p, v[i]), yi = worldY(p, v[i]);
    const double xj = worldX(p, v[j]), yj = worldY(p, v[j]);
    // INPOLY's edge runs from vertex j to i; POINTINPOLYGON's from j (its
    // start) to i (its end), named i first.
    count += kInPoly ? spanningEdgeRight(xj, yj, xi, yi, px, py) : crossingEdgeLeft(xi, yi, xj, yj, px, py);
  }
  return count;
#endif
}

}  // namespace kestrum::detail
