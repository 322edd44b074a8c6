// A shape as SVG, in the shape's frame (x to the right, y downwards, as on
// the screen at scale 1):
//   - the root's viewBox is the shape's bounding box grown by 2 units and
//     rounded out to whole units; width and height are the viewBox's;
//   - one <polyline> for each run of segments of one colour within a stroke
//     (a segment ends at a vertex without pen-up and takes its colour),
//     stroke width 1, round joins and caps, stroke-opacity from the alpha;
//   - a pen-up vertex that stands alone (no segment ends at it, none starts
//     from it) as a <circle> of radius 0.5 in its colour, the pixel the
//     editor plots there;
//   - coordinates are the shortest text that reads back to the same double.
// A vertex with a coordinate that is not finite is left out, and the
// segments that touch it with it: the editor draws nothing there either.
#pragma once

#include "kestrum/kestrum.h"
#include "output.h"

namespace vexlo_shape {

void exportSvg(const kestrum::Polygon& shape, OutputSink& out);

}  // namespace vexlo_shape
