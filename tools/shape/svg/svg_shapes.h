// The outlines of SVG's drawing elements: path, rect (rounded too),
// circle, ellipse, line, polyline, polygon.
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "svg_numbers.h"
#include "svg_outline.h"

namespace vexlo_shape::svg {

// True for the element names drawShape draws.
bool isShape(std::string_view name);

// Feeds the element's outline to o. Gives "" or the reason a part was
// dropped (a bad length skips the element; bad path data ends it there).
std::string drawShape(pugi::xml_node e, std::string_view name, const LengthContext& lengths, Outline& o);

}  // namespace vexlo_shape::svg
