// Chains the topology repair can pass over. A simplification only keeps
// some of a chain's points, in order, and adds none: all its segments lie in
// the box of the chain's points. So where that box meets no other chain's,
// only the chain's own segments could meet one another, and a monotone
// chain's cannot. Most open strokes (a plot, a traced staircase between two
// turns) are monotone, and each then costs one pass over its points instead
// of a place in the repair's grid and a check of every segment.
#include <cstddef>
#include <algorithm>
#include <vector>

#include "simplify_work.h"

namespace kestrum::geometry {

// Why monotone is enough. Strictly one way in x: consecutive segments span
// x-ranges that touch only at their shared point, and segments further apart
// have x-ranges that do not touch at all. One way in x and in y (each step
// distinct, so strictly increasing in the order "not less in either"): a
// segment's box holds points between its ends in that order, so two
// segments' boxes share at most a point that is an end of both. Either way
// no segment runs back along its neighbour, so the repair has nothing to do.
bool monotoneChain(const std::vector<Point>& points, const Chain& chain) {
  if (chain.closed) return false;
  bool xUp = false, xDown = false, xSame = false, yUp = false, yDown = false, ySame = false;
  for (uint32_t i = chain.first; i < chain.last; ++i) {
    const double dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
    xUp |= dx > 0.0;
    xDown |= dx < 0.0;
    xSame |= dx == 0.0;
    yUp |= dy > 0.0;
    yDown |= dy < 0.0;
    ySame |= dy == 0.0;
  }
  const bool oneWayX = !(xUp && xDown), oneWayY = !(yUp && yDown);
  return (oneWayX && !xSame) || (oneWayY && !ySame) || (oneWayX && oneWayY);
}

std::vector<uint8_t> chainsAlone(const SimplifyWork& work) {
  const size_t n = work.chains.size();
  std::vector<uint8_t> alone(n, 0);
  bool any = false;
  for (size_t c = 0; c < n; ++c) {
    alone[c] = monotoneChain(work.points, work.chains[c]) ? 1 : 0;
    any = any || alone[c];
  }
  if (!any || n == 1) return alone;
  struct Box {
    double minX, minY, maxX, maxY;
    uint32_t chain;
  };
  std::vector<Box> boxes(n);
  for (size_t c = 0; c < n; ++c) {
    const Chain& chain = work.chains[c];
    Box b{work.points[chain.first].x, work.points[chain.first].y, work.points[chain.first].x,
          work.points[chain.first].y, static_cast<uint32_t>(c)};
    for (uint32_t i = chain.first + 1; i <= chain.last; ++i) {
      const Point& p = work.points[i];
      b.minX = std::min(b.minX, p.x);
      b.maxX = std::max(b.maxX, p.x);
      b.minY = std::min(b.minY, p.y);
      b.maxY = std::max(b.maxY, p.y);
    }
    boxes[c] = b;
  }
  // Sweep in x: each box is compared with the later ones that start within
  // its x-range; boxes that touch count as meeting. Many boxes over one
  // x-range would make this quadratic, so past a budget every chain is
  // reported as not alone and the repair checks them all, as it may.
  std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.minX < b.minX; });
  size_t budget = 16 * n + 1024;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n && boxes[j].minX <= boxes[i].maxX; ++j) {
      if (--budget == 0) {
        std::fill(alone.begin(), alone.end(), 0);
        return alone;
      }
      if (boxes[j].minY <= boxes[i].maxY && boxes[i].minY <= boxes[j].maxY) {
        alone[boxes[i].chain] = 0;
        alone[boxes[j].chain] = 0;
      }
    }
  }
  return alone;
}

}  // namespace kestrum::geometry
