// Gradients take their stops from the gradients their href names when they
// have none of their own; that chain is followed a bounded number of steps.
#include "svg_paint_server.h"

#include <algorithm>
#include <cmath>

namespace vexlo_shape::svg {

namespace {

// Bounds the href walk, so gradients that name each other in a circle cannot loop forever.
constexpr int kMaxGradientChain = 16;

// Scales the alpha byte and keeps the colour bits: alpha 0x80 with factor 0.5 becomes 0x40. The
// clamp keeps the result within one byte.
uint32_t withAlpha(uint32_t argb, double factor) {
  double a = (argb >> 24) / 255.0 * std::clamp(factor, 0.0, 1.0);
  return (static_cast<uint32_t>(std::lround(a * 255.0)) << 24) | (argb & 0xFFFFFF);
}

}  // namespace

// Narrows the paint to one ARGB value by steps; each early return leaves paints false, so the
// caller draws nothing.
PaintColour paintColour(const Paint& paint, double paintOpacity, const Style& style, const Document& document,
                        uint32_t standIn) {
  PaintColour out;
  const double factor = paintOpacity * style.opacity;
  uint32_t argb = paint.argb;
  PaintKind kind = paint.kind;
  if (kind == PaintKind::Reference) {
    pugi::xml_node server = document.byId(paint.reference);
    if (!server) {
      // A missing server paints the fallback, or nothing.
      kind = paint.fallbackKind;
      argb = paint.fallbackArgb;
    } else {
      std::string_view name = localName(server);
      if (name == "pattern") {
        out.approximation = "pattern #" + std::string(paint.reference.substr(0, 40)) + " drawn in one colour";
        argb = standIn;
        kind = PaintKind::Colour;
      } else if (name == "linearGradient" || name == "radialGradient") {
        pugi::xml_node withStops = server;
        // Stops at the nearest gradient with stops of its own, or at the last one reachable, which
        // then yields no colour.
        for (int i = 0; i < kMaxGradientChain; ++i) {
          if (withStops.child("stop") || withStops.child("svg:stop")) break;
          pugi::xml_node next = document.byId(referencedId(withStops));
          if (!next) break;
          withStops = next;
        }
        std::vector<std::string> ignored;
        bool found = false, uniform = true, any = false;
        uint32_t first = 0, firstAny = 0;
        for (pugi::xml_node stop : withStops.children()) {
          if (stop.type() != pugi::node_element || localName(stop) != "stop") continue;
          uint32_t c = computeStyle(stop, Style{}, document.sheet, LengthContext{}, ignored).stopColour;
          // Compares whole ARGB values, transparent stops included: a transparent stop followed by
          // an opaque blue one gives blue, reported as an approximation.
          if (any && c != firstAny) uniform = false;
          if (!any) firstAny = c, any = true;
          if (!found && (c >> 24) != 0) first = c, found = true;
        }
        if (!found) return out;  // no stops, or none that shows
        if (!uniform)
          out.approximation = "gradient #" + std::string(paint.reference.substr(0, 40)) + " drawn in its first stop's colour";
        argb = first;
        kind = PaintKind::Colour;
      } else {
        return out;  // not a paint server: nothing painted
      }
    }
  }
  // Tested after the reference is resolved, so that a fallback of this kind also takes the
  // element's colour.
  if (kind == PaintKind::CurrentColour) argb = style.colour;
  else if (kind != PaintKind::Colour) return out;
  out.argb = withAlpha(argb, factor);
  // Tested on the rounded alpha: an opaque colour at opacity 0.001 rounds to 0 and does not paint.
  out.paints = (out.argb >> 24) != 0;
  return out;
}

}  // namespace vexlo_shape::svg
