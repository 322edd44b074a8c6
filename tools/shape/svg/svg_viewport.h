// Viewports: the viewBox and preserveAspectRatio of <svg> and <symbol>,
// which map a box of the content's coordinates into a width and height.
#pragma once

#include <string_view>

#include "svg_transform.h"

namespace vexlo_shape::svg {

struct ViewBox {
  double x = 0, y = 0, width = 0, height = 0;
};

// "minX minY width height"; false when malformed or a side is not above 0
// (SVG then draws as if there were no viewBox... except that a zero side
// disables drawing, which the caller decides).
bool parseViewBox(std::string_view text, ViewBox& box);

// The transform that puts the viewBox into a width x height viewport at the
// origin, as preserveAspectRatio says ("xMidYMid meet" when empty or bad).
Affine viewBoxTransform(const ViewBox& box, std::string_view preserveAspectRatio, double width, double height);

}  // namespace vexlo_shape::svg
