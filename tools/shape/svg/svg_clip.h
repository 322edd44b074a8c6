// Reading a clip-path reference into the area it lets through, in user
// units. Clip paths in the coordinates of the element that uses them
// (userSpaceOnUse, the default) made of shapes, or of <use> references to
// shapes, are read; anything else is refused with the reason, and the
// caller draws the content unclipped and says so.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "svg_clip_geometry.h"
#include "svg_document.h"
#include "svg_numbers.h"
#include "svg_transform.h"

namespace vexlo_shape::svg {

struct ClipRequest {
  std::string_view value;      // the clip-path property's value
  Affine userSpace;            // the referencing element's coordinates to user units
  LengthContext lengths;       // its nearest viewport, for percentages
  double tolerance = 0.25;     // flattening error of the clip's curves, in user units
  size_t vertexBudget = 0;     // most vertices the area may take
};

// True with the area (no shapes: nothing shows) or false with why.
bool readClipPath(const ClipRequest& request, const Document& document, ClipArea& area, std::string& why);

}  // namespace vexlo_shape::svg
