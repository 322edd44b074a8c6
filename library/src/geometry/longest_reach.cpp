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
// The cone is kept as its two edge directions, not as angles: rotating
// q - p by the half-width takes a square root, where angles took an atan2,
// an asin and a hypot for every point (most of the pass's time). Every cone
// is narrower than a half-turn, so the side of a direction is a cross
// product's sign. The cone only proposes candidates; rounding in it can at
// worst cost a vertex, never a chord that does not fit.
//
// With tolerance 0 the cone has no width; a run of points each lying on the
// segment from p to the following one is followed instead, decided exactly.
#include <cstddef>
#include <cmath>
#include <algorithm>
#include <vector>

#include "simplify_work.h"

namespace kestrum::geometry {
namespace {

constexpr uint32_t kMaxTries = 16;

uint32_t reachExactly(const std::vector<Point>& p, uint32_t i, uint32_t last, uint32_t& looked) {
  uint32_t j = i + 1;
  while (j < last && !(p[j + 1] == p[i]) && withinTolerance(p[j], p[i], p[j + 1], 0.0, 0.0)) ++j;
  looked = j < last ? j + 1 : last;
  return j;
}

struct Direction {
  double x, y;
};

double cross(const Direction& u, const Direction& v) { return u.x * v.y - u.y * v.x; }

// Whether v lies in the cone swept counter-clockwise from lo to hi (less
// than a half-turn). The dot products tell v from its opposite when the
// cone has shrunk to one direction.
bool inCone(const Direction& lo, const Direction& hi, const Direction& v) {
  return cross(lo, v) >= 0.0 && cross(v, hi) >= 0.0 && (lo.x * v.x + lo.y * v.y > 0.0 || hi.x * v.x + hi.y * v.y > 0.0);
}

// The latest candidates, as many as will be tried: a ring of kMaxTries.
struct Candidates {
  uint32_t ring[kMaxTries];
  uint32_t count = 0;  // all candidates seen; the ring holds the latest
  void add(uint32_t j) { ring[count++ % kMaxTries] = j; }
};

uint32_t reach(const std::vector<Point>& p, uint32_t i, uint32_t last, double tolerance, double toleranceSquared,
               uint32_t& looked) {
  Candidates candidates;
  looked = last;
  bool narrowed = false;
  Direction lo{0.0, 0.0}, hi{0.0, 0.0};
  for (uint32_t j = i + 1; j <= last; ++j) {
    const double dx = p[j].x - p[i].x, dy = p[j].y - p[i].y;
    const double size = std::max(std::fabs(dx), std::fabs(dy));
    if (size == 0.0) continue;  // back at p: no direction, no chord
    // Offsets of everyday sizes are used as they are; others are scaled so
    // the larger side is 1, so that no product below overflows or vanishes.
    const bool plain = size > 1e-60 && size < 1e60 && tolerance < 1e60;
    const double inverse = plain ? 1.0 : 1.0 / size;
    const Direction v{dx * inverse, dy * inverse};
    if (j > i + 1 && (!narrowed || inCone(lo, hi, v))) candidates.add(j);
    const double t = tolerance * inverse;
    const double r2 = v.x * v.x + v.y * v.y;
    if (r2 <= t * t) continue;  // within tolerance of p: every direction passes near it
    // q's wedge: v turned clockwise and counter-clockwise by asin(t / r),
    // both lengthened by r (their sides a and b).
    const double h = std::sqrt(r2 - t * t);
    const Direction a{v.x * h + v.y * t, v.y * h - v.x * t};
    const Direction b{v.x * h - v.y * t, v.y * h + v.x * t};
    if (!narrowed) {
      narrowed = true;
      lo = a;
      hi = b;
      continue;
    }
    // Two cones each narrower than a half-turn meet in one cone (or none),
    // whose edges are edges of one or the other. A far point's wedge is
    // narrow and mostly lies inside the cone, so whether the cone's own
    // edge lies in the wedge is asked only when the wedge's edge does not.
    const bool aInside = inCone(lo, hi, a);
    const bool bInside = inCone(lo, hi, b);
    if ((!aInside && !inCone(a, b, lo)) || (!bInside && !inCone(a, b, hi))) {
      looked = j;
      break;
    }
    if (aInside) lo = a;
    if (bInside) hi = b;
    if (cross(lo, hi) < 0.0) {
      looked = j;
      break;
    }
  }
  for (uint32_t k = candidates.count; k > 0 && candidates.count - k < kMaxTries; --k) {
    const uint32_t j = candidates.ring[(k - 1) % kMaxTries];
    if (chordFits(p, i, j, tolerance, toleranceSquared)) return j;
  }
  return i + 1;
}

// One step: from kept point i, the next kept point, and in looked the
// farthest point the step read.
uint32_t step(const std::vector<Point>& points, uint32_t i, uint32_t last, double tolerance, double toleranceSquared,
              uint32_t& looked) {
  return tolerance > 0.0 ? reach(points, i, last, tolerance, toleranceSquared, looked)
                         : reachExactly(points, i, last, looked);
}

}  // namespace

void longestReach(const std::vector<Point>& points, uint32_t first, uint32_t last, double tolerance,
                  KeptFlags& kept, std::vector<ReachStep>* steps) {
  const double toleranceSquared = tolerance * tolerance;
  if (steps != nullptr) steps->assign(last - first + 1, ReachStep{});
  kept[first] = 1;
  kept[last] = 1;
  uint32_t i = first;
  while (i < last) {
    uint32_t looked = last;
    const uint32_t next = step(points, i, last, tolerance, toleranceSquared, looked);
    if (steps != nullptr) (*steps)[i - first] = ReachStep{next - first, looked - first};
    i = next;
    kept[i] = 1;
  }
}

void longestReachTurned(const std::vector<Point>& points, uint32_t first, uint32_t last, uint32_t cut,
                        double tolerance, const std::vector<ReachStep>& steps, std::vector<Point>& turned,
                        std::vector<uint8_t>& kept) {
  const double toleranceSquared = tolerance * tolerance;
  const uint32_t n = last - first;  // distinct points
  const uint32_t shift = cut - first;
  // The points from the cut to the chain's end, then from its start back
  // round to the cut (the closing repeat): two copies, no division a point.
  turned.resize(n + 1);
  std::copy(points.begin() + cut, points.begin() + last, turned.begin());
  std::copy(points.begin() + first, points.begin() + cut + 1, turned.begin() + (n - shift));
  kept.assign(n + 1, 0);
  kept[0] = 1;
  kept[n] = 1;
  uint32_t i = 0;
  while (i < n) {
    // The first walk's step from the same point gives the same answer when
    // it read only points this walk also has before its end: short of the
    // chain's end, and, from a point before the cut, not past the cut.
    const uint32_t o = (shift + i) % n;
    const ReachStep& earlier = steps[o];
    uint32_t next;
    if (earlier.next != ReachStep::kNone && earlier.looked < n && (o >= shift || earlier.looked <= shift)) {
      next = i + (earlier.next - o);
    } else {
      uint32_t looked = n;
      next = step(turned, i, n, tolerance, toleranceSquared, looked);
    }
    i = next;
    kept[i] = 1;
  }
}

}  // namespace kestrum::geometry
