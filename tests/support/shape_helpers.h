// What the Kestrum tests share: shapes built from lists of points, doubles
// compared bit for bit, and shapes written out as shape-file text for
// failure messages, so that a failing random case can be pasted into a file
// and kept as a fixture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kestrum/geometry.h"
#include "kestrum/kestrum.h"
#include "kestrum/shape_file.h"

namespace vexlo_test {

// Where a shape sits in the world.
struct Placement {
  double x = 0, y = 0, angle = 0, scale = 1;
};

// A point of a drawing, and whether the pen is lifted before it.
struct DrawPoint {
  double x, y;
  bool up = false;
};

// A white shape through the points in order, stored as given (mode 1), then
// placed. Any point type with x and y will do; one with an `up` field lifts
// the pen before that point.
template <class Point>
kestrum::Polygon shapeOf(const std::vector<Point>& points, Placement at = {}) {
  kestrum::Polygon s;
  for (const Point& p : points) {
    int32_t penUp = 0;
    if constexpr (requires { p.up; }) penUp = p.up ? 1 : 0;
    kestrum::ADDVERTEX(s, static_cast<double>(p.x), static_cast<double>(p.y), 0xFFFFFFFF, penUp, 1);
  }
  s.x = at.x, s.y = at.y, s.angle = at.angle, s.scale = at.scale;
  return s;
}

template <class Point>
kestrum::Polygon shapeOf(const std::vector<Point>& points, double x, double y = 0, double angle = 0,
                         double scale = 1) {
  return shapeOf(points, Placement{x, y, angle, scale});
}

// The same for points written in place: shapeOf({{0, 0}, {10, 0}}, {5, 5}).
inline kestrum::Polygon shapeOf(const std::vector<DrawPoint>& points, Placement at = {}) {
  return shapeOf<DrawPoint>(points, at);
}

inline kestrum::Polygon shapeOf(const std::vector<DrawPoint>& points, double x, double y = 0, double angle = 0,
                                double scale = 1) {
  return shapeOf<DrawPoint>(points, Placement{x, y, angle, scale});
}

// A shape holding exactly these vertices, colours and pen-up flags as given.
inline kestrum::Polygon shapeOf(const std::vector<kestrum::Vertex>& vertices) {
  kestrum::Polygon s;
  kestrum::ADDVERTICES(s, vertices.data(), static_cast<int32_t>(vertices.size()), 1);
  return s;
}

// The same bits: tells 0 from -0 and one NaN from another.
inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The same bits, except that any two NaNs of one sign match (a conversion
// may give any NaN payload).
inline bool sameBitsAnyNaN(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  return sameBits(a, b);
}

// A shape's file for a failure message, as SAVE_POLYGON would write it. The
// file keeps 16 significant digits, which can move a random coordinate's
// last bit, and the exactness faults these tests look for can hang on that
// bit; so when reading the file back would not give every coordinate bit for
// bit, the exact values of those vertices follow it.
inline std::string fileText(kestrum::Polygon& shape) {
  std::string text = kestrum::WRITEPOLYGON(shape);
  kestrum::Polygon back;
  const bool read = kestrum::READPOLYGON(text, back) && back.vertexCount == shape.vertexCount;
  std::string exact;
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    const kestrum::Vertex& v = shape.vertices[i];
    if (read && sameBits(back.vertices[i].x, v.x) && sameBits(back.vertices[i].y, v.y)) continue;
    char line[96];
    std::snprintf(line, sizeof line, "vertex %d: x %.17g, y %.17g\n", static_cast<int>(i), v.x, v.y);
    exact += line;
  }
  if (!exact.empty()) text += "the file rounds these coordinates; exactly:\n" + exact;
  return text;
}

// The shape for a failure message: a line with its placement (a shape file
// holds none), then its file as fileText gives it. The shape itself is left
// as it is.
inline std::string shapeText(const kestrum::Polygon& shape) {
  char placement[160];
  std::snprintf(placement, sizeof placement, "shape at x %.17g, y %.17g, angle %.17g, scale %.17g; its file:\n",
                shape.x, shape.y, shape.angle, shape.scale);
  kestrum::Polygon copy;
  kestrum::ADDVERTICES(copy, shape.vertices, shape.vertexCount, 1);
  return placement + fileText(copy);
}

// An outline for a failure message: the shape file of its strokes, each
// starting pen-up (as OUTLINETOPOLYGON lays them out).
inline std::string outlineText(const kestrum::Outline& outline) {
  kestrum::Polygon shape;
  kestrum::OUTLINETOPOLYGON(shape, outline, 0xFFFFFFFF);
  return fileText(shape);
}

// For a wrong list of pairs of shapes: the first three pairs only one of
// the answers holds, each with its two shapes as files.
template <class Pair>
std::string pairsApart(const std::vector<kestrum::Polygon>& world, const std::vector<Pair>& got,
                       const std::vector<Pair>& expected) {
  const auto holds = [](const std::vector<Pair>& pairs, const Pair& p) {
    return std::any_of(pairs.begin(), pairs.end(),
                       [&](const Pair& q) { return q.first == p.first && q.second == p.second; });
  };
  std::string text;
  int shown = 0;
  const auto show = [&](const std::vector<Pair>& from, const std::vector<Pair>& other, const char* name) {
    for (const Pair& p : from) {
      if (shown == 3 || holds(other, p)) continue;
      ++shown;
      text += std::string("\n") + name + " (" + std::to_string(p.first) + "," + std::to_string(p.second) +
              "): first " + shapeText(world[static_cast<size_t>(p.first)]) + "second " +
              shapeText(world[static_cast<size_t>(p.second)]);
    }
  };
  show(got, expected, "only got");
  show(expected, got, "only expected");
  return text;
}

}  // namespace vexlo_test
