// Lifetime of Polygon: it owns its vertex array.
#include "kestrum/kestrum.h"

namespace kestrum {

// A moved-from shape holds a null array, and delete[] on null does nothing.
Polygon::~Polygon() { delete[] vertices; }

Polygon::Polygon(Polygon&& other) noexcept
    : vertexCount(other.vertexCount),
      vertices(other.vertices),
      x(other.x),
      y(other.y),
      angle(other.angle),
      scale(other.scale),
      plumbMinX(other.plumbMinX),
      plumbMaxX(other.plumbMaxX),
      plumbMinY(other.plumbMinY),
      plumbMaxY(other.plumbMaxY),
      status(other.status) {
  // Ownership has passed on: if both shapes kept the pointer, both destructors would free the same
  // array.
  other.vertexCount = 0;
  other.vertices = nullptr;
}

Polygon& Polygon::operator=(Polygon&& other) noexcept {
  // A self-move would otherwise free the very array it is meant to keep.
  if (this != &other) {
    // Freed before the pointer is overwritten, which would leak it.
    delete[] vertices;
    vertexCount = other.vertexCount;
    vertices = other.vertices;
    x = other.x;
    y = other.y;
    angle = other.angle;
    scale = other.scale;
    plumbMinX = other.plumbMinX;
    plumbMaxX = other.plumbMaxX;
    plumbMinY = other.plumbMinY;
    plumbMaxY = other.plumbMaxY;
    status = other.status;
    other.vertexCount = 0;
    other.vertices = nullptr;
  }
  return *this;
}

}  // namespace kestrum
