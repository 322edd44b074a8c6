// The outline an engine test compares a body with: a shape file's strokes,
// their even-odd interior decided exactly, and the distance to the nearest
// segment (points closer than 1e-9 to an edge are not compared).
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/exact_predicates.h"
#include "kestrum/geometry.h"
#include "kestrum/shape_file.h"

namespace engine_test {

inline kestrum::Outline readOutline(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  kestrum::Polygon shape;
  kestrum::READPOLYGON(text.str(), shape);
  kestrum::Outline outline;
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    if (i == 0 || shape.vertices[i].penUp != 0) outline.strokes.emplace_back();
    outline.strokes.back().push_back({shape.vertices[i].x, shape.vertices[i].y});
  }
  return outline;
}

inline bool insideEvenOdd(const kestrum::Outline& outline, double x, double y) {
  bool inside = false;
  for (const kestrum::Stroke& s : outline.strokes) {
    for (size_t i = 0; i + 1 < s.size(); ++i) {
      const kestrum::Point& a = s[i];
      const kestrum::Point& b = s[i + 1];
      if ((a.y > y) == (b.y > y)) continue;
      const kestrum::Point& lo = a.y < b.y ? a : b;
      const kestrum::Point& hi = a.y < b.y ? b : a;
      if (kestrum::geometry::orient2d(lo.x, lo.y, hi.x, hi.y, x, y) < 0) inside = !inside;
    }
  }
  return inside;
}

inline double distanceToOutline(const kestrum::Outline& outline, double x, double y) {
  double best = INFINITY;
  for (const kestrum::Stroke& s : outline.strokes) {
    for (size_t i = 0; i + 1 < s.size(); ++i) {
      const double ax = s[i].x, ay = s[i].y, dx = s[i + 1].x - ax, dy = s[i + 1].y - ay;
      const double len2 = dx * dx + dy * dy;
      const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
      best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
    }
  }
  return best;
}

}  // namespace engine_test
