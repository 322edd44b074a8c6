// Douglas-Peucker: keep a chain's ends; while a chord does not fit the
// points between its ends, keep the farthest of them and treat the two
// halves alike. A closed chain has no ends to start from; it is cut at its
// first point and the point farthest from that one, both kept.
#include <cstddef>
#include <utility>
#include <vector>

#include "simplify_work.h"

namespace kestrum::geometry {

void douglasPeucker(SimplifyWork& work, double tolerance) {
  const double toleranceSquared = tolerance * tolerance;
  const std::vector<Point>& p = work.points;
  work.kept.assign(p.size(), 0);
  std::vector<std::pair<uint32_t, uint32_t>> stack;
  for (Chain& c : work.chains) {
    work.kept[c.first] = 1;
    work.kept[c.last] = 1;
    if (c.closed && c.last - c.first >= 2) {
      uint32_t far = c.first + 1;
      double farDistance = -1.0;
      for (uint32_t m = c.first + 1; m < c.last; ++m) {
        const double dx = p[m].x - p[c.first].x, dy = p[m].y - p[c.first].y;
        const double d = dx * dx + dy * dy;
        if (d > farDistance) {
          farDistance = d;
          far = m;
        }
      }
      work.kept[far] = 1;
      c.cut = far;
      stack.push_back({c.first, far});
      stack.push_back({far, c.last});
    } else {
      stack.push_back({c.first, c.last});
    }
    while (!stack.empty()) {
      const auto [i, k] = stack.back();
      stack.pop_back();
      const uint32_t m = splitPointIfWanting(p, i, k, tolerance, toleranceSquared);
      if (m == 0) continue;
      work.kept[m] = 1;
      stack.push_back({m, k});
      stack.push_back({i, m});
    }
  }
}

}  // namespace kestrum::geometry
