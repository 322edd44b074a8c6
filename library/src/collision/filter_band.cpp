// The band of rotated heights around a point's height (see Band), and the
// exact thresholds on the rotated height (see HeightThresholds).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "collision/filter_kernels.h"

namespace kestrum::detail {

bool bandAround(const Placement& p, double py, Band& band) {
  if (!(p.scale > 0.0) || !std::isfinite(p.scale) || !std::isfinite(p.y) || !std::isfinite(py)) return false;
  const double centre = (py - p.y) / p.scale;
  if (!std::isfinite(centre)) return false;
  // Starts below one rounding step of the values involved and widens until
  // the bound is seen to land on its side (usually after one or two tries),
  // keeping the band about as narrow as rounding allows.
  const double start = (std::fabs(centre) + (std::fabs(py) + std::fabs(p.y)) / p.scale) * 0x1p-56 + 0x1p-1074;
  bool found = false;
  for (double step = start; step < INFINITY && !found; step *= 8) {
    band.above = centre + step;
    found = worldYFromRotated(p, band.above) > py;
  }
  if (!found) return false;
  found = false;
  for (double step = start; step < INFINITY && !found; step *= 8) {
    band.below = centre - step;
    found = worldYFromRotated(p, band.below) < py;
  }
  return found;
}

namespace {

// Doubles other than NaN in their order as unsigned integers: -inf is the
// smallest key, +inf the largest, -0 just below +0, and neighbours in the
// order have neighbouring keys.
uint64_t orderKey(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

double fromOrderKey(uint64_t key) {
  const uint64_t bits = (key >> 63) != 0 ? key & ~(uint64_t{1} << 63) : ~key;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The first key from which holds(u) is true, for a test that is false at
// -inf, true at +inf and never turns false again as u grows. Starts at the
// guess and gallops away from it, from firstStep keys on, until the answer is
// bracketed, then halves the bracket: a guess within about firstStep keys of
// the answer costs about log2(firstStep) + 2 tests.
template <class Holds>
uint64_t firstHolding(double guess, uint64_t firstStep, Holds&& holds) {
  const uint64_t lowest = orderKey(-INFINITY), highest = orderKey(INFINITY);
  uint64_t lo, hi;  // holds(lo) false, holds(hi) true
  const uint64_t start = orderKey(guess);
  if (holds(guess)) {
    hi = start;
    lo = lowest;
    for (uint64_t step = firstStep; step != 0 && hi - lowest > step; step *= 2) {
      const uint64_t next = hi - step;
      if (!holds(fromOrderKey(next))) {
        lo = next;
        break;
      }
      hi = next;
    }
  } else {
    lo = start;
    hi = highest;
    for (uint64_t step = firstStep; step != 0 && highest - lo > step; step *= 2) {
      const uint64_t next = lo + step;
      if (holds(fromOrderKey(next))) {
        hi = next;
        break;
      }
      lo = next;
    }
  }
  while (hi - lo > 1) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (holds(fromOrderKey(mid))) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

// The binary exponent of |d| as stored (0 for zero and subnormal numbers).
int storedExponent(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return static_cast<int>((bits >> 52) & 0x7FF);
}

}  // namespace

bool heightThresholds(const Placement& p, double py, bool withAtMost, HeightThresholds& t) {
  if (!(p.scale != 0.0) || !std::isfinite(p.scale) || !std::isfinite(p.y) || !std::isfinite(py)) return false;
  const bool flip = p.scale < 0.0;
  // g(u) is worldYFromRotated(map, u): the same operations as the world
  // height, with the scale's sign moved onto u.
  const Placement map = {flip ? -p.s : p.s, flip ? -p.c : p.c, std::fabs(p.scale), p.x, p.y};
  t.rotation = map;
  const double guess = (py - map.y) / map.scale;  // not NaN: py and y are finite, the scale not zero
  // About how many rotated heights round onto one world height near py (a
  // world height's rounding step over the scaled step of u), half of it as a
  // first step: the threshold lies within a few of those from the guess.
  // Only the time depends on this estimate, never the answer.
  const int spread = storedExponent(py) - storedExponent(map.scale) - storedExponent(guess) + 1023 - 1;
  const uint64_t firstStep = uint64_t{1} << std::clamp(spread, 0, 60);
  const uint64_t atLeast =
      firstHolding(guess, firstStep, [&](double u) { return worldYFromRotated(map, u) >= py; });
  t.atLeast = fromOrderKey(atLeast);
  t.atMost = NAN;
  if (!withAtMost) return true;
  // The u with g(u) <= py end just below the first u with g(u) > py, which
  // is atLeast itself unless g(atLeast) is py.
  const uint64_t above = worldYFromRotated(map, t.atLeast) > py
                             ? atLeast
                             : firstHolding(t.atLeast, firstStep, [&](double u) { return worldYFromRotated(map, u) > py; });
  t.atMost = fromOrderKey(above - 1);
  return true;
}

}  // namespace kestrum::detail
