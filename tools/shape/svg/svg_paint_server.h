// A paint as one vertex colour: plain colours as they are; a gradient as
// the colour of its first stop that shows (exact when every stop has that
// colour); a pattern, which has no one colour, as a given stand-in.
#pragma once

#include <cstdint>
#include <string>

#include "svg_document.h"
#include "svg_style.h"

namespace vexlo_shape::svg {

struct PaintColour {
  bool paints = false;    // false: none, a missing server, a gradient of no stops, or alpha 0
  uint32_t argb = 0;      // alpha includes the paint's opacity and the element's opacity
  std::string approximation;  // why the colour stands in for more, or ""
};

// paintOpacity: fill-opacity or stroke-opacity. standIn: the colour for a
// pattern.
PaintColour paintColour(const Paint& paint, double paintOpacity, const Style& style, const Document& document,
                        uint32_t standIn);

}  // namespace vexlo_shape::svg
