// Style properties. The style attribute wins over presentation attributes,
// so the walker applies attributes first and the style attribute last.
#include "svg_style.h"

#include <algorithm>
#include <cmath>

#include "svg_numbers.h"

namespace vexlo_shape::svg {

namespace {

bool parseOpacity(std::string_view text, double& value) {
  Scanner s(trimSpaces(text));
  double v = 0.0;
  if (!readNumber(s, v)) return false;
  if (s.p < s.end && *s.p == '%') {
    ++s.p;
    v /= 100.0;
  }
  if (!s.atEnd()) return false;
  value = std::clamp(v, 0.0, 1.0);
  return true;
}

std::string badValue(std::string_view name, std::string_view value) {
  std::string shown(value.substr(0, 40));
  return "bad " + std::string(name) + " value \"" + shown + "\" ignored";
}

}  // namespace

Style childStyle(const Style& parent) {
  Style child = parent;
  child.hidden = false;
  return child;
}

std::string applyProperty(Style& style, std::string_view name, std::string_view value) {
  // CSS allows "!important"; it changes nothing here.
  if (size_t bang = value.find('!'); bang != std::string_view::npos) value = value.substr(0, bang);
  value = trimSpaces(value);
  if (name == "stroke" || name == "fill") {
    Paint paint = parsePaint(value);
    if (paint.kind == PaintKind::Invalid) return badValue(name, value);
    if (paint.kind == PaintKind::Unset) return "";
    (name == "stroke" ? style.stroke : style.fill) = paint;
  } else if (name == "stroke-opacity" || name == "fill-opacity" || name == "opacity") {
    if (value == "inherit") return "";
    double v = 1.0;
    if (!parseOpacity(value, v)) return badValue(name, value);
    if (name == "opacity") style.opacity *= v;
    else (name == "stroke-opacity" ? style.strokeOpacity : style.fillOpacity) = v;
  } else if (name == "color") {
    if (value == "inherit") return "";
    uint32_t rgb = 0;
    if (!parseColour(value, rgb)) return badValue(name, value);
    style.colour = rgb;
    style.colourSet = true;
  } else if (name == "display") {
    style.hidden = value == "none";
  }
  return "";
}

std::string applyStyleAttribute(Style& style, std::string_view declarations) {
  std::string reasons;
  while (!declarations.empty()) {
    size_t semi = declarations.find(';');
    std::string_view one = declarations.substr(0, semi);
    declarations = semi == std::string_view::npos ? std::string_view() : declarations.substr(semi + 1);
    size_t colon = one.find(':');
    if (colon == std::string_view::npos) continue;
    std::string why = applyProperty(style, trimSpaces(one.substr(0, colon)), one.substr(colon + 1));
    if (!why.empty() && reasons.empty()) reasons = why;
  }
  return reasons;
}

uint32_t vertexColour(const Style& style, uint32_t fallback, bool& usesReference) {
  usesReference = false;
  auto usable = [](const Paint& p) {
    return p.kind == PaintKind::Colour || p.kind == PaintKind::CurrentColour || p.kind == PaintKind::Reference;
  };
  const Paint* paint = nullptr;
  double alpha = 1.0;
  if (usable(style.stroke)) {
    paint = &style.stroke;
    alpha = style.strokeOpacity;
  } else if (usable(style.fill)) {
    paint = &style.fill;
    alpha = style.fillOpacity;
  }
  uint32_t rgb = fallback & 0x00FFFFFF;
  if (paint == nullptr) {
    alpha = ((fallback >> 24) & 0xFF) / 255.0;
  } else if (paint->kind == PaintKind::Colour) {
    rgb = paint->rgb;
  } else if (paint->kind == PaintKind::CurrentColour) {
    rgb = style.colourSet ? style.colour : 0x000000;  // color's initial value is black
  } else {
    usesReference = true;
    alpha = ((fallback >> 24) & 0xFF) / 255.0;
  }
  alpha *= style.opacity;
  uint32_t a = static_cast<uint32_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0));
  return (a << 24) | rgb;
}

}  // namespace vexlo_shape::svg
