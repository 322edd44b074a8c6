// Kestrum: 2D shapes kept in their own frame, placed in the world by a
// rotation, a uniform scale and an origin.
//
// Plain records and free procedures. Nothing here throws; procedures validate
// nothing unless their comment says so. Ownership in one place:
//   - A Polygon owns its vertex array (exactly vertexCount records, null when
//     empty) and releases it when destroyed.
//   - A world copy returned by APPLYTRANSFORMATION belongs to the caller, who
//     releases it with delete[] (or holds it in a std::unique_ptr<Vertex[]>).
//   - The library keeps nothing between calls.
//
// World coordinates are the drawing destination's pixels: x to the right,
// y downwards, angles in radians, a positive angle turning a shape clockwise
// on the screen. The world position of a stored point p is
//     (x, y) + scale * R(angle) * p,   R(a)(px, py) = (px cos a - py sin a, px sin a + py cos a).
#pragma once

#include <cstdint>

#include "raster/image.h"

namespace kestrum {

// One point of a shape and the segment that ends at it.
struct Vertex {
  double x = 0.0;              // shape frame in a Polygon; world frame in a world copy
  double y = 0.0;              // same frames as x
  uint32_t colour = 0x00FFFFFF;  // 0xAARRGGBB of the segment ending here (default: white, alpha 0)
  int32_t penUp = 0;           // non-zero: no segment ends here; a pixel is plotted and a new stroke starts

  Vertex() = default;
  Vertex(double x_, double y_, uint32_t colour_, int32_t penUp_)
      : x(x_), y(y_), colour(colour_), penUp(penUp_) {}
};

// One shape: its vertex list in its own frame and its placement in the world.
// A Polygon cannot be copied: a copy would share the array and release it
// twice. Copy a shape vertex by vertex instead. Moving hands the array over
// and leaves the source empty.
struct Polygon {
  int32_t vertexCount = 0;     // number of vertices; never negative
  Vertex* vertices = nullptr;  // owned; exactly vertexCount records, null exactly when empty
  double x = 0.0;              // world x of the shape's origin
  double y = 0.0;              // world y of the shape's origin
  double angle = 0.0;          // rotation in radians (positive turns clockwise on screen)
  double scale = 1.0;          // uniform scale from shape frame to world frame
  double plumbMinX = 0.0;      // smallest world x of the vertices at the last plumb-line refresh
  double plumbMaxX = 0.0;      // largest world x, likewise
  double plumbMinY = 0.0;      // smallest world y, likewise
  double plumbMaxY = 0.0;      // largest world y, likewise
  int32_t status = 1;          // set to 1 on construction; read and changed by nothing in Kestrum

  Polygon() = default;
  ~Polygon();
  Polygon(const Polygon&) = delete;
  Polygon& operator=(const Polygon&) = delete;
  Polygon(Polygon&& other) noexcept;
  Polygon& operator=(Polygon&& other) noexcept;
};

// Where drawing goes: an image, or the screen when destination is null.
struct RenderTarget {
  raster::Image* destination = nullptr;  // not owned; null means the screen
  int32_t reserved[6] = {0, 0, 0, 0, 0, 0};  // unused by Kestrum, free for the caller
};

// ---- Transformation: shape frame to world ----------------------------------

// A new array of shape.vertexCount records: each vertex rotated by angle, then
// scaled, then moved by the origin, with its colour and pen-up flag unchanged.
// The caller owns the array and releases it with delete[]. A shape without
// vertices gives null. The shape is not changed.
Vertex* APPLYTRANSFORMATION(const Polygon& shape);

// The world record of vertex index, bit for bit what APPLYTRANSFORMATION gives
// for it, computed for that vertex alone. An index outside 0..vertexCount-1
// gives a default Vertex.
Vertex READVERTEXREALPOSITION(const Polygon& shape, int32_t index);

// vertex rotated by the rotation whose sine and cosine are given (used as
// given, not checked): (cosine*x - sine*y, sine*x + cosine*y), colour and
// pen-up flag kept. No scaling, no translation.
Vertex ROTATEVERTEX(const Vertex& vertex, double sine, double cosine);

}  // namespace kestrum
