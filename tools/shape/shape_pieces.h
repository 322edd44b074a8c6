// A shape file's strokes as Kestrum outlines, and their convex pieces for
// `pieces` and the physics exports, with the tool's errors and warnings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrum/geometry.h"
#include "kestrum/kestrum.h"

namespace vexlo_shape {

// The strokes of shape as the editor draws them: vertex 0 starts the first,
// every later pen-up vertex another; firstVertex[i] is where stroke i starts
// in the file.
struct ShapeStrokes {
  kestrum::Outline outline;
  std::vector<int64_t> firstVertex;
};
ShapeStrokes strokesOfShape(const kestrum::Polygon& shape);

// The --max-vertices value: a whole number of 3 or more; ToolError (exit 2)
// otherwise.
int32_t parseMaxVertices(const std::string& text);

// The convex pieces of the shape's closed strokes (even-odd), each at most
// maxVertices corners. Open strokes are skipped with a warning on standard
// error naming `input`. Throws ToolError (exit 1) for a coordinate that is
// not finite or strokes that cross, naming the vertices and the place.
kestrum::Outline convexPiecesOf(const kestrum::Polygon& shape, int32_t maxVertices, const std::string& input);

}  // namespace vexlo_shape
