// Shape frame to world: rotate, then scale, then translate (placement.h).
#include <cmath>
#include <cstdint>
#include <new>

#include "kestrum/kestrum.h"
#include "shapes/placement.h"

namespace kestrum {
namespace {

// Copying the whole record first keeps the colour and pen-up flag; only x and y change.
Vertex placed(const Vertex& v, const detail::Placement& p) {
  Vertex w = v;
  detail::toWorld(p, v.x, v.y, w.x, w.y);
  return w;
}

}  // namespace

namespace detail {

Placement placementOfNewAngle(const Polygon& shape, uint64_t bits) {
  AngleMemo& memo = tAngleMemo;
  const int k = memo.next;
  memo.bits[k] = bits;
  memo.s[k] = std::sin(shape.angle);
  memo.c[k] = std::cos(shape.angle);
  memo.filled = static_cast<uint8_t>(memo.filled | (1u << k));
  // The slots take turns whatever the hits: after slot 0 comes 1, then 0 again, so a miss replaces
  // the older entry.
  memo.next = static_cast<uint8_t>(k ^ 1);
  return {memo.s[k], memo.c[k], shape.scale, shape.x, shape.y};
}

void placeRun(const Polygon& shape, const Placement& p, int32_t first, int32_t count, Vertex* out) {
  const Vertex* from = shape.vertices + first;
  for (int32_t k = 0; k < count; ++k) out[k] = placed(from[k], p);
}

}  // namespace detail

Vertex* APPLYTRANSFORMATION(const Polygon& shape) {
  if (shape.vertexCount <= 0 || shape.vertices == nullptr) return nullptr;
  // The caller owns this array and releases it with delete[]; a null result means an empty shape
  // or no memory.
  Vertex* world = new (std::nothrow) Vertex[shape.vertexCount];
  if (world == nullptr) return nullptr;
  detail::placeRun(shape, detail::placementOf(shape), 0, shape.vertexCount, world);
  return world;
}

void PLACEVERTICES(const Polygon& shape, int32_t first, int32_t count, Vertex* out) {
  // Compared by subtraction because first + count could overflow: with 10 vertices and first 8, a
  // count of 3 exceeds 2, so out stays untouched.
  if (first < 0 || count <= 0 || count > shape.vertexCount - first || shape.vertices == nullptr) return;
  detail::placeRun(shape, detail::placementOf(shape), first, count, out);
}

Vertex READVERTEXREALPOSITION(const Polygon& shape, int32_t index) {
  if (index < 0 || index >= shape.vertexCount || shape.vertices == nullptr) return Vertex();
  return placed(shape.vertices[index], detail::placementOf(shape));
}

Vertex ROTATEVERTEX(const Vertex& vertex, double sine, double cosine) {
  Vertex r = vertex;
  // Both lines read vertex, not r, whose x is already rotated when y is computed: (1, 0) with sine
  // 1 and cosine 0 gives (0, 1).
  r.x = cosine * vertex.x - sine * vertex.y;
  r.y = sine * vertex.x + cosine * vertex.y;
  return r;
}

}  // namespace kestrum
