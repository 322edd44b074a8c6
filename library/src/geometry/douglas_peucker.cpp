// Douglas-Peucker: keep a chain's ends; while a chord does not fit the
// points between its ends, keep the farthest of them and treat the two
// halves alike. A closed chain has no ends to start from; it is cut at its
// first point and at its cut (the point farthest from the first), both kept.
#include <cstddef>
#include <utility>
#include <vector>

#include "simplify_work.h"

namespace kestrum::geometry {

void cutClosedChains(SimplifyWork& work) {
  for (Chain& c : work.chains) {
    if (!c.closed || c.last - c.first < 2) continue;
    c.cut = farthestFromPoint(work.points, c.first, c.first + 1, c.last);
  }
}

size_t douglasPeucker(const SimplifyWork& work, double tolerance, KeptFlags& kept, size_t enough) {
  const double toleranceSquared = tolerance * tolerance;
  const std::vector<Point>& p = work.points;
  kept.assign(p.size(), 0);
  size_t count = 0;
  std::vector<std::pair<uint32_t, uint32_t>> stack;
  for (const Chain& c : work.chains) {
    kept[c.first] = 1;
    kept[c.last] = 1;
    // A closed chain's two ends are one vertex; so is a chain of one point.
    count += c.closed || c.first == c.last ? 1 : 2;
    if (c.closed && c.last - c.first >= 2) {
      kept[c.cut] = 1;
      ++count;
      stack.push_back({c.first, c.cut});
      stack.push_back({c.cut, c.last});
    } else {
      stack.push_back({c.first, c.last});
    }
    if (count > enough) return count;
    while (!stack.empty()) {
      const auto [i, k] = stack.back();
      stack.pop_back();
      const uint32_t m = splitPointIfWanting(p, i, k, tolerance, toleranceSquared);
      if (m == 0) continue;
      kept[m] = 1;
      if (++count > enough) return count;
      stack.push_back({m, k});
      stack.push_back({i, m});
    }
  }
  return count;
}

}  // namespace kestrum::geometry
