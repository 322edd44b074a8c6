// Shape frame to world: rotate, then scale, then translate.
#include <cmath>
#include <new>

#include "kestrum/kestrum.h"
#include "world_run.h"

namespace kestrum {
namespace {

// The one place where a stored point becomes a world point, so that
// APPLYTRANSFORMATION and READVERTEXREALPOSITION agree to the last bit.
// The build turns off floating-point contraction, so no fused multiply-add
// can make one path round differently from the other.
Vertex toWorld(const Polygon& shape, const Vertex& v, double s, double c) {
  const double rx = c * v.x - s * v.y;
  const double ry = s * v.x + c * v.y;
  Vertex w = v;
  w.x = shape.scale * rx + shape.x;
  w.y = shape.scale * ry + shape.y;
  return w;
}

}  // namespace

namespace detail {

Turn turnOf(const Polygon& shape) { return {std::sin(shape.angle), std::cos(shape.angle)}; }

void placeRun(const Polygon& shape, const Turn& turn, int32_t first, int32_t count, Vertex* out) {
  const Vertex* from = shape.vertices + first;
  for (int32_t k = 0; k < count; ++k) out[k] = toWorld(shape, from[k], turn.s, turn.c);
}

}  // namespace detail

Vertex* APPLYTRANSFORMATION(const Polygon& shape) {
  if (shape.vertexCount <= 0 || shape.vertices == nullptr) return nullptr;
  Vertex* world = new (std::nothrow) Vertex[shape.vertexCount];
  if (world == nullptr) return nullptr;
  detail::placeRun(shape, detail::turnOf(shape), 0, shape.vertexCount, world);
  return world;
}

Vertex READVERTEXREALPOSITION(const Polygon& shape, int32_t index) {
  if (index < 0 || index >= shape.vertexCount || shape.vertices == nullptr) return Vertex();
  return toWorld(shape, shape.vertices[index], std::sin(shape.angle), std::cos(shape.angle));
}

Vertex ROTATEVERTEX(const Vertex& vertex, double sine, double cosine) {
  Vertex r = vertex;
  r.x = cosine * vertex.x - sine * vertex.y;
  r.y = sine * vertex.x + cosine * vertex.y;
  return r;
}

}  // namespace kestrum
