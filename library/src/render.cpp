// Drawing shapes and vertex markers through the raster core.
#include <algorithm>

#include "kestrum/kestrum.h"
#include "raster/draw.h"
#include "world_run.h"

namespace kestrum {
namespace {

constexpr float kMarkerRadius = 4.0f;

// Vertices placed in the world at a time, through a buffer on the stack.
constexpr int32_t kRunLength = 256;

// World coordinates reach the raster core narrowed to single precision.
float narrow(double v) { return static_cast<float>(v); }

// Hands each vertex's world record, in index order, to visit(index, world),
// placing the shape a run at a time through a buffer on the stack.
template <typename Visit>
void forEachWorldVertex(const Polygon& shape, Visit visit) {
  const detail::Turn turn = detail::turnOf(shape);
  Vertex world[kRunLength];
  for (int32_t first = 0; first < shape.vertexCount; first += kRunLength) {
    const int32_t count = std::min(kRunLength, shape.vertexCount - first);
    detail::placeRun(shape, turn, first, count, world);
    for (int32_t k = 0; k < count; ++k) visit(first + k, world[k]);
  }
}

}  // namespace

void RENDERPOLY(const RenderTarget& target, const Polygon& shape) {
  raster::Image* dst = target.destination;
  forEachWorldVertex(shape, [dst](int32_t index, const Vertex& w) {
    // Vertex 0 and pen-up vertices start a stroke with a pixel.
    if (index == 0 || w.penUp != 0) {
      raster::drawPixel(dst, narrow(w.x), narrow(w.y), w.colour);
    } else {
      raster::drawLineTo(dst, narrow(w.x), narrow(w.y), w.colour);
    }
  });
}

void RENDERLIST(const RenderTarget& target, const Polygon* shapes, int32_t count) {
  for (int32_t i = 0; i < count; ++i) RENDERPOLY(target, shapes[i]);
}

void RENDERVERTICES(const RenderTarget& target, const Polygon& shape, uint32_t colour) {
  raster::Image* dst = target.destination;
  forEachWorldVertex(shape, [dst, colour](int32_t, const Vertex& w) {
    raster::drawCircle(dst, narrow(w.x), narrow(w.y), kMarkerRadius, colour);
  });
}

void RENDERSINGLEVERTEX(const RenderTarget& target, const Polygon& shape, int32_t index, uint32_t colour) {
  if (index < 0 || index >= shape.vertexCount) return;
  const Vertex w = READVERTEXREALPOSITION(shape, index);
  raster::drawCircle(target.destination, narrow(w.x), narrow(w.y), kMarkerRadius, colour);
}

}  // namespace kestrum
