// The exact thresholds on the rotated height: comparing a vertex's rotated
// height with them must give exactly what comparing its world height with
// the point's height gives, for every vertex, on placements and heights
// chosen where rounding is at its most awkward (heights that many rotated
// heights round onto, ties, subnormal and huge scales and origins, mirrored
// placements, signed zeros, infinities and NaN).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "collision/filter_kernels.h"
#include "kestrum/kestrum.h"
#include "shapes/placement.h"

namespace {

using kestrum::Vertex;
using kestrum::detail::HeightThresholds;
using kestrum::detail::heightThresholds;
using kestrum::detail::Placement;
using kestrum::detail::rotatedY;
using kestrum::detail::worldY;

// The rotated heights worth probing around a value: it and its neighbours a
// few steps either way.
void addAround(std::vector<double>& out, double u) {
  if (std::isnan(u)) return;
  double up = u, down = u;
  out.push_back(u);
  for (int k = 0; k < 4; ++k) {
    up = std::nextafter(up, INFINITY);
    down = std::nextafter(down, -INFINITY);
    out.push_back(up);
    out.push_back(down);
  }
}

// Every probe vertex's three comparisons, directly and through the
// thresholds; returns how many disagree (and reports the first few).
int mismatchesFor(const Placement& p, double py, const std::vector<Vertex>& probes) {
  HeightThresholds t;
  if (!heightThresholds(p, py, true, t)) {
    ADD_FAILURE() << "no thresholds for scale " << p.scale << ", origin height " << p.y << ", height " << py;
    return 1;
  }
  int bad = 0;
  for (const Vertex& v : probes) {
    const double y = worldY(p, v), u = rotatedY(t.rotation, v);
    const bool ok = (y >= py) == (u >= t.atLeast) && (y < py) == (u < t.atLeast) && (y <= py) == (u <= t.atMost);
    if (!ok && ++bad <= 3) {
      ADD_FAILURE() << std::hexfloat << "scale " << p.scale << ", origin height " << p.y << ", height " << py
                    << ", vertex (" << v.x << "," << v.y << "): world height " << y << ", rotated " << u
                    << ", thresholds " << t.atLeast << " and " << t.atMost;
    }
  }
  return bad;
}

TEST(HeightThresholds, AgreeWithTheWorldHeightOnAwkwardPlacements) {
  const double kScales[] = {2.5,     -2.5,  1.0,          -1.0,    0.1,     3.0,    1e-300, 0x1p-1074,
                            -0x1p-1074, 1e300, 0x1.fffffffffffffp1023, 1e-17, 7e15,   -123.456};
  const double kOrigins[] = {-50.0, 0.0, -0.0, 1e300, -1e-310, 0x1p-1074, 123456789.125, -1e16};
  std::mt19937_64 rng(0x7E5401D);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int bad = 0;
  for (double scale : kScales) {
    for (double origin : kOrigins) {
      // Angle 0 keeps the rotated height the vertex's own y (sine 0, cosine
      // 1), so probes land exactly on the values chosen.
      const Placement flat = {0.0, 1.0, scale, 0.0, origin};
      std::vector<double> heights = {origin, 0.0, -0.0, 0x1p-1074, -1e-310, 1e308, -1e308, 1.0, -51.0};
      std::vector<double> us = {0.0, -0.0, INFINITY, -INFINITY, NAN, 0x1p-1074, -0x1p-1074, 1e308, -1e308};
      for (int k = 0; k < 6; ++k) {
        const double u = unit(rng) * std::pow(10.0, unit(rng) * 20);
        addAround(us, u);
        // A world height that is some rotated height's own: the ties.
        heights.push_back(scale * u + origin);
      }
      for (double py : heights) {
        if (!std::isfinite(py)) continue;
        std::vector<double> probes = us;
        // Around where the threshold must be, and around the thresholds found.
        addAround(probes, (py - origin) / scale);
        HeightThresholds t;
        if (heightThresholds(flat, py, true, t)) {
          addAround(probes, t.atLeast * (scale < 0 ? -1 : 1));
          addAround(probes, t.atMost * (scale < 0 ? -1 : 1));
        }
        std::vector<Vertex> vertices;
        for (double u : probes) vertices.push_back(Vertex(unit(rng), u, 0, 0));
        bad += mismatchesFor(flat, py, vertices);
      }
      // A turned placement: the probes are whatever rotated heights random
      // vertices get, against heights of some of them.
      const double angle = unit(rng) * 3;
      const Placement turned = {std::sin(angle), std::cos(angle), scale, 0.0, origin};
      std::vector<Vertex> vertices;
      for (int k = 0; k < 200; ++k) vertices.push_back(Vertex(unit(rng), unit(rng), 0, 0));
      for (int k = 0; k < 20; ++k) {
        const double py = worldY(turned, vertices[k * 7]);
        if (std::isfinite(py)) bad += mismatchesFor(turned, py, vertices);
      }
    }
  }
  EXPECT_EQ(bad, 0);
}

TEST(HeightThresholds, RefusePlacementsAndHeightsWithoutAnOrder) {
  HeightThresholds t;
  const Placement ordinary = {0.0, 1.0, 2.0, 0.0, 1.0};
  EXPECT_TRUE(heightThresholds(ordinary, 3.0, true, t));
  for (double scale : {0.0, -0.0, double{NAN}, double{INFINITY}, -double{INFINITY}}) {
    EXPECT_FALSE(heightThresholds({0.0, 1.0, scale, 0.0, 1.0}, 3.0, true, t)) << scale;
  }
  for (double origin : {double{NAN}, double{INFINITY}, -double{INFINITY}}) {
    EXPECT_FALSE(heightThresholds({0.0, 1.0, 2.0, 0.0, origin}, 3.0, true, t)) << origin;
  }
  for (double py : {double{NAN}, double{INFINITY}, -double{INFINITY}}) EXPECT_FALSE(heightThresholds(ordinary, py, true, t)) << py;
}

}  // namespace
