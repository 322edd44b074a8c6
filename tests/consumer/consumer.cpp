// Uses the installed library: builds a shape, draws it into an image, asks
// the collision tests, and saves and loads it as a shape file; prints
// "consumer ok" when every answer is right.
#include <cstdio>
#include <utility>
#include <memory>

#include "kestrum/kestrum.h"
#include "kestrum/shape_file.h"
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
  kestrum::Polygon loaded;
  const bool fileOk = kestrum::SAVE_POLYGON("consumer-square.txt", square) &&
                      kestrum::LOAD_POLYGON("consumer-square.txt", loaded) && loaded.vertexCount == 4 &&
                      loaded.vertices[2].x == 10.0 && loaded.vertices[3].y == 10.0 &&
                      kestrum::WRITEPOLYGON(loaded).rfind(" 0\r\n 0\r\n4294967295\r\n 0\r\n 10\r\n", 0) == 0;
  std::remove("consumer-square.txt");
  // The language standard it was built with, for the install test to check.
  std::printf("__cplusplus %ld\n", static_cast<long>(__cplusplus));
  std::puts(ok && fileOk ? "consumer ok" : "consumer FAILED");
  return ok && fileOk ? 0 : 1;
}
