// Uses the installed library: builds a shape, draws it into an image, and
// asks the collision tests; prints "consumer ok" when every answer is right.
#include <cstdio>
#include <utility>
#include <memory>

#include "kestrum/kestrum.h"
#include "raster/draw.h"

int main() {
  kestrum::Polygon square;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}}) {
    kestrum::ADDVERTEX(square, x, y, 0xFFFFFFFF, 0, 1);
  }
  raster::Image image = raster::makeImage(16, 16);
  kestrum::RenderTarget target;
  target.destination = &image;
  kestrum::RENDERPOLY(target, square);

  kestrum::Vertex inside(5, 5, 0, 0), outside(15, 5, 0, 0);
  std::unique_ptr<kestrum::Vertex[]> world(kestrum::APPLYTRANSFORMATION(square));
  const bool ok = raster::readPixel(&image, 5, 0) == 0xFFFFFFFFu && raster::readPixel(&image, 0, 5) == raster::kMaskColour &&
                  kestrum::INPOLY(square, inside) == 1 && kestrum::POINTINPOLYGON(square, outside) == 0 &&
                  world[2].x == 10.0;
  std::puts(ok ? "consumer ok" : "consumer FAILED");
  return ok ? 0 : 1;
}
