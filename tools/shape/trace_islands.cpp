#include "trace_islands.h"

#include <algorithm>
#include <cstdint>

namespace vexlo_shape {
namespace {

// Twice the signed area in whole numbers: positive for a stroke running
// clockwise on the screen (y downwards). Corners are whole numbers below
// 2^15, so the sum stays far inside 64 bits.
int64_t twiceArea(const kestrum::Stroke& s) {
  int64_t sum = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    sum += static_cast<int64_t>(s[i - 1].x) * static_cast<int64_t>(s[i].y) -
           static_cast<int64_t>(s[i].x) * static_cast<int64_t>(s[i - 1].y);
  }
  return sum;
}

struct Vertical {
  int32_t top, bottom;  // rows top .. bottom - 1 are crossed
  int32_t x;
  uint32_t stroke;
};

struct Probe {
  int32_t row, x;  // the pixel just above a hole's first corner
  uint32_t hole;
};

}  // namespace

bool runsClockwise(const kestrum::Stroke& stroke) { return twiceArea(stroke) > 0; }

Islands findIslands(const kestrum::Outline& traced) {
  const size_t n = traced.strokes.size();
  Islands islands;
  islands.islandOf.assign(n, 0);
  islands.hole.assign(n, false);
  std::vector<Probe> probes;
  for (size_t i = 0; i < n; ++i) {
    const kestrum::Stroke& s = traced.strokes[i];
    if (runsClockwise(s)) {
      islands.islandOf[i] = islands.count++;
    } else if (!s.empty()) {
      islands.hole[i] = true;
      probes.push_back({static_cast<int32_t>(s[0].y) - 1, static_cast<int32_t>(s[0].x), static_cast<uint32_t>(i)});
    }
  }
  if (probes.empty()) return islands;

  std::vector<Vertical> verticals;
  for (size_t i = 0; i < n; ++i) {
    const kestrum::Stroke& s = traced.strokes[i];
    for (size_t k = 1; k < s.size(); ++k) {
      if (s[k].x != s[k - 1].x) continue;
      const auto a = static_cast<int32_t>(s[k - 1].y), b = static_cast<int32_t>(s[k].y);
      verticals.push_back({std::min(a, b), std::max(a, b), static_cast<int32_t>(s[k].x), static_cast<uint32_t>(i)});
    }
  }
  std::sort(verticals.begin(), verticals.end(), [](const Vertical& a, const Vertical& b) { return a.top < b.top; });
  std::sort(probes.begin(), probes.end(),
            [](const Probe& a, const Probe& b) { return a.row < b.row || (a.row == b.row && a.x < b.x); });

  // Row by row, the vertical segments crossing it from left to right. The
  // strokes never cross, so the ones around a point nest: a stroke met
  // again while it is innermost closes, any other opens. At a probe the
  // innermost open stroke is the outer stroke of the island the probe's
  // solid pixel belongs to.
  std::vector<Vertical> active;
  std::vector<uint32_t> open;
  size_t nextVertical = 0;
  for (size_t p = 0; p < probes.size();) {
    const int32_t row = probes[p].row;
    while (nextVertical < verticals.size() && verticals[nextVertical].top <= row) active.push_back(verticals[nextVertical++]);
    active.erase(std::remove_if(active.begin(), active.end(), [row](const Vertical& v) { return v.bottom <= row; }),
                 active.end());
    std::sort(active.begin(), active.end(), [](const Vertical& a, const Vertical& b) { return a.x < b.x; });
    open.clear();
    size_t v = 0;
    for (; p < probes.size() && probes[p].row == row; ++p) {
      // Segments at the probe pixel's left edge and before it lie to its left.
      for (; v < active.size() && active[v].x <= probes[p].x; ++v) {
        if (!open.empty() && open.back() == active[v].stroke) open.pop_back();
        else open.push_back(active[v].stroke);
      }
      size_t k = open.size();
      while (k > 0 && islands.hole[open[k - 1]]) --k;
      // An enclosing outer stroke always exists for a traced hole; the guard
      // keeps a malformed outline from reading outside the stack.
      if (k > 0) islands.islandOf[probes[p].hole] = islands.islandOf[open[k - 1]];
    }
  }
  return islands;
}

}  // namespace vexlo_shape
