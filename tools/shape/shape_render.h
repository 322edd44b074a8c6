// Drawing a shape into an image the way the editor draws it: Kestrum's
// RENDERPOLY over a cleared background, RENDERVERTICES for the markers.
#pragma once

#include "kestrum/kestrum.h"
#include "raster/image.h"
#include "render_options.h"

namespace vexlo_shape {

// Sets the shape's placement (origin, angle, scale) for the view in options;
// with fit, the scale and origin that put the shape's turned bounding box in
// the middle of the image with a margin of 5 % of its smaller side.
void placeForView(kestrum::Polygon& shape, const RenderOptions& options);

// A new image of the options' size, filled with the background, the shape
// drawn in it. Empty (0 x 0) when the pixels cannot be allocated.
raster::Image renderShape(kestrum::Polygon& shape, const RenderOptions& options);

}  // namespace vexlo_shape
