// The properties that decide whether and in which colour an element is
// drawn, resolved as SVG does: presentation attributes, then style sheet
// rules by specificity and order, then the style attribute, then the
// !important rules and declarations; inherited properties come from the
// parent's computed style.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "svg_colour.h"
#include "svg_css.h"
#include "svg_numbers.h"

namespace vexlo_shape::svg {

struct Style {
  // Inherited.
  Paint fill{PaintKind::Colour, 0xFF000000u};  // black when nothing sets it
  Paint stroke{PaintKind::None};
  double fillOpacity = 1.0;
  double strokeOpacity = 1.0;
  double strokeWidth = 1.0;
  uint32_t colour = 0xFF000000u;  // the color property, for currentColor
  bool visible = true;            // visibility: a hidden parent's child may be visible again
  double fontSize = 16.0;         // for em and ex
  bool dashed = false;            // stroke-dasharray set: the stroke is drawn solid, with a warning
  bool fillEvenOdd = false;       // fill-rule: evenodd (else nonzero); decides a filled element's area when clipped
  bool clipEvenOdd = false;       // clip-rule: evenodd (else nonzero), for the shapes of a clip path
  // Not inherited.
  double opacity = 1.0;           // product of the element's opacity and every ancestor's
  bool displayNone = false;       // nothing of the element or its content is drawn
  std::string_view clipPath;      // the clip-path value, when not none
  std::string_view mask;          // the mask value, when not none
  uint32_t stopColour = 0xFF000000u;  // a gradient stop's stop-color with stop-opacity
};

// The element's computed style under its parent's. Reasons for values
// ignored (bad colours, numbers) are appended to why.
Style computeStyle(pugi::xml_node element, const Style& parent, const StyleSheet& sheet,
                   const LengthContext& lengths, std::vector<std::string>& why);

// Applies one declaration (exposed for tests); unknown names are ignored.
// Gives the reason when the value is bad and ignored, else "".
std::string applyProperty(Style& style, const Style& parent, std::string_view name, std::string_view value,
                          const LengthContext& lengths);

}  // namespace vexlo_shape::svg
