// Drawing shapes and vertex markers through the raster core.
#include <memory>

#include "kestrum/kestrum.h"
#include "raster/draw.h"

namespace kestrum {
namespace {

constexpr float kMarkerRadius = 4.0f;

// World coordinates reach the raster core narrowed to single precision.
float narrow(double v) { return static_cast<float>(v); }

}  // namespace

void RENDERPOLY(const RenderTarget& target, const Polygon& shape) {
  if (shape.vertexCount <= 0) return;
  const std::unique_ptr<Vertex[]> world(APPLYTRANSFORMATION(shape));
  raster::Image* dst = target.destination;
  raster::drawPixel(dst, narrow(world[0].x), narrow(world[0].y), world[0].colour);
  for (int32_t i = 1; i < shape.vertexCount; ++i) {
    const Vertex& w = world[i];
    if (w.penUp != 0) {
      raster::drawPixel(dst, narrow(w.x), narrow(w.y), w.colour);
    } else {
      raster::drawLineTo(dst, narrow(w.x), narrow(w.y), w.colour);
    }
  }
}

void RENDERLIST(const RenderTarget& target, const Polygon* shapes, int32_t count) {
  for (int32_t i = 0; i < count; ++i) RENDERPOLY(target, shapes[i]);
}

void RENDERVERTICES(const RenderTarget& target, const Polygon& shape, uint32_t colour) {
  if (shape.vertexCount <= 0) return;
  const std::unique_ptr<Vertex[]> world(APPLYTRANSFORMATION(shape));
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    raster::drawCircle(target.destination, narrow(world[i].x), narrow(world[i].y), kMarkerRadius, colour);
  }
}

void RENDERSINGLEVERTEX(const RenderTarget& target, const Polygon& shape, int32_t index, uint32_t colour) {
  if (index < 0 || index >= shape.vertexCount) return;
  const Vertex w = READVERTEXREALPOSITION(shape, index);
  raster::drawCircle(target.destination, narrow(w.x), narrow(w.y), kMarkerRadius, colour);
}

}  // namespace kestrum
