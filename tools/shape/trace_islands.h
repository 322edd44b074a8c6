// Which island of a traced picture each stroke belongs to, for writing one
// file per island with its holes.
#pragma once

#include <cstddef>
#include <vector>

#include "kestrum/geometry.h"

namespace vexlo_shape {

struct Islands {
  size_t count = 0;              // islands: outer strokes
  std::vector<size_t> islandOf;  // per stroke: its island, numbered in the order of the outer strokes
  std::vector<bool> hole;        // per stroke: a hole (counter-clockwise on the screen)
};

// Whether a closed stroke on whole pixel corners runs clockwise on the
// screen (y downwards): a traced island's outer stroke, not a hole.
bool runsClockwise(const kestrum::Stroke& stroke);

// The islands of an outline as TRACEIMAGE makes it with its origin at (0, 0)
// (vertices on whole pixel corners). Outer strokes run clockwise on the
// screen, holes the other way; a hole belongs to the island whose solid
// pixel lies just above its topmost, leftmost corner, found by the strokes
// a leftward ray from that pixel crosses. One sweep over the rows that hold
// such pixels; memory in proportion to the vertical segments. Throws
// std::bad_alloc.
Islands findIslands(const kestrum::Outline& traced);

}  // namespace vexlo_shape
