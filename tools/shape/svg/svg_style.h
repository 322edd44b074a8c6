// The paint properties an element gets from its ancestors, its
// presentation attributes and its style attribute, and the vertex colour
// they give.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "svg_colour.h"

namespace vexlo_shape::svg {

struct Style {
  Paint stroke;                  // inherited; Unset when no ancestor set it
  Paint fill;                    // inherited, likewise
  double strokeOpacity = 1.0;    // inherited
  double fillOpacity = 1.0;      // inherited
  uint32_t colour = 0;           // the 'color' property, for currentColor; inherited
  bool colourSet = false;
  double opacity = 1.0;          // product of the element's opacity and every ancestor's
  bool hidden = false;           // display:none: nothing of the element or its content is drawn
};

// The style of a child before its own properties: inherited ones kept, the
// group opacity carried down (opacity itself is not inherited, it multiplies).
Style childStyle(const Style& parent);

// Applies one property (from an attribute or from the style attribute);
// unknown properties are ignored. Gives a reason when the value is bad and
// ignored.
std::string applyProperty(Style& style, std::string_view name, std::string_view value);

// Applies every "name: value" declaration of a style attribute.
std::string applyStyleAttribute(Style& style, std::string_view declarations);

// The vertex colour: the stroke's when there is one, else the fill's, else
// the fallback; alpha from the paint's opacity times the group opacity.
// usesReference is set when the paint chosen is a gradient or pattern,
// which is drawn in the fallback colour.
uint32_t vertexColour(const Style& style, uint32_t fallback, bool& usesReference);

}  // namespace vexlo_shape::svg
