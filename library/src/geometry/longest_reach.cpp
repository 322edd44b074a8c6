// The longest-reach pass: from a kept point, jump to the farthest point
// whose chord fits, keep it, and go on from there. Douglas-Peucker keeps
// points wherever its first cuts fall; this pass often needs fewer.
//
// Testing every later point's chord would take time quadratic in the
// chain's length. Instead a cone of directions from the kept point p is
// narrowed point by point: a point q farther than the tolerance from p
// allows only the rays from p that pass within the tolerance of q, the
// directions within asin(tolerance / |q - p|) of q's own (the ray's
// distance, not the line's, so that no chord runs backwards). A later
// point whose direction lies in the cone of the points before it is a
// candidate: every point between lies within tolerance of the ray through
// it. Once the cone is empty no later chord can fit. The candidates are
// then tried from the farthest down, each checked exactly as every chord is
// (chordFits: the segment, not the ray, and in the same arithmetic as
// everywhere else), and the first that fits is taken; after a few failures
// the next point is taken, which always fits.
//
// With tolerance 0 the cone has no width; a run of points each lying on the
// segment from p to the following one is followed instead, decided exactly.
#include <cstddef>
#include <cmath>
#include <numbers>
#include <vector>

#include "simplify_work.h"

namespace kestrum::geometry {
namespace {

constexpr int kMaxTries = 16;

uint32_t reachExactly(const std::vector<Point>& p, uint32_t i, uint32_t last) {
  uint32_t j = i + 1;
  while (j < last && !(p[j + 1] == p[i]) && withinTolerance(p[j], p[i], p[j + 1], 0.0, 0.0)) ++j;
  return j;
}

uint32_t reach(const std::vector<Point>& p, uint32_t i, uint32_t last, double tolerance, double toleranceSquared,
               std::vector<uint32_t>& candidates) {
  candidates.clear();
  bool narrowed = false;
  double reference = 0.0, lo = 0.0, hi = 0.0;  // the cone, as angles relative to reference
  const auto relative = [&](double angle) {
    double d = angle - reference;
    if (d > std::numbers::pi) d -= 2.0 * std::numbers::pi;
    if (d < -std::numbers::pi) d += 2.0 * std::numbers::pi;
    return d;
  };
  for (uint32_t j = i + 1; j <= last; ++j) {
    const double dx = p[j].x - p[i].x, dy = p[j].y - p[i].y;
    const double r = std::hypot(dx, dy);
    if (r == 0.0) continue;  // back at p: no direction, no chord
    const double angle = std::atan2(dy, dx);
    if (j > i + 1) {
      const double d = narrowed ? relative(angle) : 0.0;
      if (!narrowed || (lo <= d && d <= hi)) candidates.push_back(j);
    }
    if (r > tolerance) {
      const double half = std::asin(tolerance / r);
      if (!narrowed) {
        narrowed = true;
        reference = angle;
        lo = -half;
        hi = half;
      } else {
        const double d = relative(angle);
        lo = std::max(lo, d - half);
        hi = std::min(hi, d + half);
        if (lo > hi) break;
      }
    }
  }
  int tries = 0;
  for (auto it = candidates.rbegin(); it != candidates.rend() && tries < kMaxTries; ++it, ++tries) {
    if (chordFits(p, i, *it, tolerance, toleranceSquared)) return *it;
  }
  return i + 1;
}

}  // namespace

void longestReach(const std::vector<Point>& points, uint32_t first, uint32_t last, double tolerance,
                  std::vector<uint8_t>& kept) {
  const double toleranceSquared = tolerance * tolerance;
  std::vector<uint32_t> candidates;
  kept[first] = 1;
  kept[last] = 1;
  uint32_t i = first;
  while (i < last) {
    i = tolerance > 0.0 ? reach(points, i, last, tolerance, toleranceSquared, candidates)
                        : reachExactly(points, i, last);
    kept[i] = 1;
  }
}

}  // namespace kestrum::geometry
