// The band of rotated heights around a point's height (see Band).
#include <cmath>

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

}  // namespace kestrum::detail
