// A shape as JSON: {"vertices": [{"x": …, "y": …, "colour": "#AARRGGBB",
// "penUp": 0|1}, …]}, one vertex a line. Coordinates are the shortest
// text that reads back to the same double; a coordinate that is not finite
// (the reader makes infinities of numbers too large for a double) is null.
// penUp is 1 for any non-zero flag.
#pragma once

#include "kestrum/kestrum.h"
#include "output.h"

namespace vexlo_shape {

void exportJson(const kestrum::Polygon& shape, OutputSink& out);

}  // namespace vexlo_shape
