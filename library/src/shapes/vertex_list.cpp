// Vertex list operations. Every change of the count allocates an array of
// exactly the new count and releases the old one: a Polygon never holds spare
// capacity, so its array is always exactly its vertices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "kestrum/kestrum.h"

namespace kestrum {
namespace {

// The rotation that takes a world-aligned point into the shape frame: by
// -angle, or none at all in mode 1 (the point is stored exactly as given).
struct InverseRotation {
  bool identity;
  double s;
  double c;
};

InverseRotation inverseRotation(const Polygon& shape, int32_t mode) {
  // At angle 0 (either sign) the turn is none: computing it would make a
  // -0 coordinate +0 and the partner of an infinite one NaN (inf * 0).
  if (mode == 1 || shape.angle == 0.0) return {true, 0.0, 1.0};
  return {false, std::sin(-shape.angle), std::cos(-shape.angle)};
}

Vertex toShapeFrame(const Vertex& v, const InverseRotation& r) {
  if (r.identity) return v;
  Vertex out = v;
  out.x = r.c * v.x - r.s * v.y;
  out.y = r.s * v.x + r.c * v.y;
  return out;
}

// A new array of newCount records holding the old records [0, keep) at the
// front; the records past keep start as defaults. Null when memory runs
// out: the caller then leaves the shape as it was.
Vertex* grow(const Polygon& shape, int32_t newCount, int32_t keep) {
  Vertex* fresh = new (std::nothrow) Vertex[static_cast<size_t>(newCount)];
  if (fresh != nullptr && keep > 0)
    std::memcpy(static_cast<void*>(fresh), shape.vertices, sizeof(Vertex) * static_cast<size_t>(keep));
  return fresh;
}

void replaceArray(Polygon& shape, Vertex* fresh, int32_t newCount) {
  delete[] shape.vertices;
  shape.vertices = fresh;
  shape.vertexCount = newCount;
}

bool countWouldOverflow(const Polygon& shape, int64_t more) {
  return static_cast<int64_t>(shape.vertexCount) + more > std::numeric_limits<int32_t>::max();
}

}  // namespace

void ADDVERTEX(Polygon& shape, const Vertex& v, int32_t mode) { ADDVERTICES(shape, &v, 1, mode); }

void ADDVERTEX(Polygon& shape, double x, double y, uint32_t colour, int32_t penUp, int32_t mode) {
  ADDVERTEX(shape, Vertex(x, y, colour, penUp), mode);
}

void ADDVERTICES(Polygon& shape, const Vertex* run, int32_t count, int32_t mode) {
  if (count <= 0 || run == nullptr || countWouldOverflow(shape, count)) return;
  const InverseRotation r = inverseRotation(shape, mode);
  const int32_t oldCount = shape.vertexCount;
  Vertex* fresh = grow(shape, oldCount + count, oldCount);
  if (fresh == nullptr) return;
  // The run is read before the old array is released, so it may even be
  // part of that array.
  for (int32_t i = 0; i < count; ++i) fresh[oldCount + i] = toShapeFrame(run[i], r);
  replaceArray(shape, fresh, oldCount + count);
}

void INSERTVERTEX(Polygon& shape, int32_t index, const Vertex& v) {
  if (index < 0) return;
  if (index >= shape.vertexCount) {
    ADDVERTEX(shape, v, 0);
    return;
  }
  if (countWouldOverflow(shape, 1)) return;
  const int32_t oldCount = shape.vertexCount;
  Vertex* fresh = grow(shape, oldCount + 1, index);
  if (fresh == nullptr) return;
  fresh[index] = toShapeFrame(v, inverseRotation(shape, 0));
  std::memcpy(static_cast<void*>(fresh + index + 1), shape.vertices + index,
              sizeof(Vertex) * static_cast<size_t>(oldCount - index));
  replaceArray(shape, fresh, oldCount + 1);
}

void INSERTVERTEX(Polygon& shape, int32_t index, double x, double y, uint32_t colour, int32_t penUp) {
  INSERTVERTEX(shape, index, Vertex(x, y, colour, penUp));
}

void REMOVEVERTEX(Polygon& shape, int32_t index) {
  if (shape.vertexCount <= 1) {
    replaceArray(shape, nullptr, 0);
    return;
  }
  if (index < 0) return;
  const int32_t n = shape.vertexCount - 1;
  // The last vertex goes when index is at or past it.
  Vertex* fresh = grow(shape, n, std::min(index, n));
  if (fresh == nullptr) return;
  if (index < n) {
    std::memcpy(static_cast<void*>(fresh + index), shape.vertices + index + 1,
                sizeof(Vertex) * static_cast<size_t>(n - index));
  }
  replaceArray(shape, fresh, n);
}

void CLEARVERTICES(Polygon& shape) { replaceArray(shape, nullptr, 0); }

void MOVEVERTEX(Polygon& shape, double x, double y, int32_t index, uint32_t colour, int32_t mode) {
  if (index < 0 || index >= shape.vertexCount) return;
  Vertex& v = shape.vertices[index];
  v = toShapeFrame(Vertex(x, y, colour, colour == 0 ? 1 : 0), inverseRotation(shape, mode));
}

void CENTERVERTICES(Polygon& shape) {
  if (shape.vertexCount <= 0) return;
  double sumX = 0.0, sumY = 0.0;
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    sumX += shape.vertices[i].x;
    sumY += shape.vertices[i].y;
  }
  const double meanX = sumX / shape.vertexCount;
  const double meanY = sumY / shape.vertexCount;
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    shape.vertices[i].x -= meanX;
    shape.vertices[i].y -= meanY;
  }
}

}  // namespace kestrum
