// Each declaration overwrites what an earlier, weaker one set, so the
// cascade is applying them in rising precedence. opacity is kept as the
// product down the tree (a group's opacity fades all of its content);
// "inherit" takes the parent's value.
#include "svg_style.h"

#include <algorithm>
#include <cmath>

namespace vexlo_shape::svg {

namespace {

// Takes a plain number or a percentage and rejects trailing text. Values out of range are clamped,
// not refused: "150%" gives 1.0 and "-0.2" gives 0.0. On failure value is left as it was.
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
  return "bad " + std::string(name) + " value \"" + std::string(value.substr(0, 40)) + "\" ignored";
}

// Tries the fixed keywords, then the two relative ones (a step of 1.2 from the parent's size),
// then a length. size is written only on success, so the caller can report a bad value and keep
// the old size.
bool fontSizeOf(std::string_view value, double parentSize, double& size) {
  struct Keyword {
    std::string_view name;
    double px;
  };
  static constexpr Keyword kKeywords[] = {{"xx-small", 9}, {"x-small", 10}, {"small", 13}, {"medium", 16},
                                          {"large", 18},   {"x-large", 24}, {"xx-large", 32}};
  for (const Keyword& k : kKeywords)
    if (value == k.name) return size = k.px, true;
  if (value == "smaller") return size = parentSize / 1.2, true;
  if (value == "larger") return size = parentSize * 1.2, true;
  LengthContext context;
  // The element's own size is what is being worked out here, so em must refer to the parent's:
  // 1.5em under a 20 px parent gives 30.
  context.fontSize = parentSize;
  // A percentage of the parent's font size, as em.
  context.viewportWidth = context.viewportHeight = parentSize;
  double v = 0.0;
  if (!parseLength(value, context, Axis::X, v) || v < 0) return false;
  size = v;
  return true;
}

}  // namespace

// A value reported as bad returns before the style is written, so whatever a weaker declaration
// set stays in force. parent is only read, for "inherit" and for the values that build on it.
std::string applyProperty(Style& style, const Style& parent, std::string_view name, std::string_view value,
                          const LengthContext& lengths) {
  value = trimSpaces(value);
  const bool inherit = value == "inherit";
  if (name == "fill" || name == "stroke") {
    Paint& paint = name == "fill" ? style.fill : style.stroke;
    if (inherit) {
      paint = name == "fill" ? parent.fill : parent.stroke;
      return "";
    }
    Paint parsed = parsePaint(value);
    if (parsed.kind == PaintKind::Invalid) return badValue(name, value);
    // An Unset paint is neither an error nor a change: the paint already in the style stays.
    if (parsed.kind != PaintKind::Unset) paint = parsed;
  } else if (name == "fill-opacity" || name == "stroke-opacity" || name == "opacity") {
    double& target = name == "opacity" ? style.opacity : name == "fill-opacity" ? style.fillOpacity : style.strokeOpacity;
    double v = 1.0;
    if (inherit) return "";  // inherited ones already hold the parent's; opacity's product keeps the parent's too
    if (!parseOpacity(value, v)) return badValue(name, value);
    // Multiplies the parent's product, not the style's own, so a stronger declaration replaces a
    // weaker one instead of adding to it: under a parent at 0.5, 0.8 followed by 0.4 gives 0.2,
    // not 0.08.
    target = name == "opacity" ? parent.opacity * v : v;
  } else if (name == "stroke-width") {
    if (inherit) return style.strokeWidth = parent.strokeWidth, "";
    double v = 0.0;
    if (!parseLength(value, lengths, Axis::Other, v) || v < 0) return badValue(name, value);
    style.strokeWidth = v;
  } else if (name == "color") {
    if (inherit) return style.colour = parent.colour, "";
    // For the color property itself, currentColor can't mean its own value, so it takes the
    // parent's.
    if (uint32_t argb = 0; parseColour(value, argb)) style.colour = argb;
    else if (value == "currentColor" || value == "currentcolor") style.colour = parent.colour;
    else return badValue(name, value);
  } else if (name == "display") {
    // Any value but "none" clears the flag, so a stronger "inline" undoes a weaker "none".
    style.displayNone = value == "none" || (inherit && parent.displayNone);
  } else if (name == "visibility") {
    if (inherit) style.visible = parent.visible;
    else if (value == "visible") style.visible = true;
    else if (value == "hidden" || value == "collapse") style.visible = false;
    else return badValue(name, value);
  } else if (name == "font-size") {
    if (inherit) return style.fontSize = parent.fontSize, "";
    double size = 0.0;
    if (!fontSizeOf(value, parent.fontSize, size)) return badValue(name, value);
    style.fontSize = size;
  } else if (name == "stroke-dasharray") {
    style.dashed = inherit ? parent.dashed : !(value == "none" || value.empty());
  } else if (name == "fill-rule" || name == "clip-rule") {
    bool& target = name == "fill-rule" ? style.fillEvenOdd : style.clipEvenOdd;
    if (inherit) target = name == "fill-rule" ? parent.fillEvenOdd : parent.clipEvenOdd;
    else if (value == "evenodd" || value == "nonzero") target = value == "evenodd";
    else return badValue(name, value);
  } else if (name == "clip-path" || name == "mask") {
    std::string_view& target = name == "clip-path" ? style.clipPath : style.mask;
    // Stores a view, not a copy: the text behind value must outlive the style.
    target = (value == "none" || value.empty()) ? std::string_view() : value;
  } else if (name == "stop-color" || name == "stop-opacity") {
    // Colour and opacity share one ARGB word, so each branch rebuilds it from the half it leaves
    // alone. stop-opacity 0.5 turns alpha 255 into 128, and an opaque stop-color after it keeps
    // 128.
    uint32_t alpha = style.stopColour >> 24, rgb = style.stopColour & 0xFFFFFF;
    if (name == "stop-color") {
      uint32_t argb = 0;
      if (value == "currentColor" || value == "currentcolor") argb = style.colour;
      else if (!parseColour(value, argb)) return badValue(name, value);
      // stop-opacity multiplies whatever alpha the colour itself has.
      alpha = static_cast<uint32_t>(std::lround((argb >> 24) * (alpha / 255.0)));
      rgb = argb & 0xFFFFFF;
    } else {
      double v = 1.0;
      if (!parseOpacity(value, v)) return badValue(name, value);
      alpha = static_cast<uint32_t>(std::lround(alpha * v));
    }
    style.stopColour = (alpha << 24) | rgb;
  }
  return "";
}

// The result serves as parent for the element's children, so styles have to be computed from the
// root down.
Style computeStyle(pugi::xml_node e, const Style& parent, const StyleSheet& sheet, const LengthContext& lengths,
                   std::vector<std::string>& why) {
  // Copying the parent is what makes properties inherit; the lines below reset those that don't.
  // opacity is left alone because it carries the product of the ancestors.
  Style style = parent;
  style.displayNone = false;
  style.clipPath = style.mask = {};
  style.stopColour = 0xFF000000u;
  LengthContext own = lengths;
  own.fontSize = parent.fontSize;
  auto apply = [&](std::string_view name, std::string_view value) {
    std::string reason = applyProperty(style, parent, name, value, own);
    if (!reason.empty()) why.push_back(std::move(reason));
  };
  for (pugi::xml_attribute a : e.attributes()) {
    std::string_view name = a.name();
    // Other attributes that are not properties, such as "d", may pass through: applyProperty
    // ignores names it doesn't know.
    if (name != "style" && name != "class" && name != "id") apply(name, a.value());
  }
  // Kept per thread so that the buffers can be reused from element to element; their contents last
  // only until the next call on the same thread.
  thread_local std::vector<const Declaration*> ruled;
  thread_local std::vector<Declaration> inline_;
  size_t firstImportant = 0;
  sheet.matching(e, ruled, firstImportant);
  // Without this, an element with no style attribute would get the declarations of the one before
  // it.
  inline_.clear();
  if (pugi::xml_attribute a = e.attribute("style")) parseDeclarations(a.value(), inline_);
  // From here the order of the four loops is the precedence, the last write winning. A sheet's
  // "fill: red !important" comes after an inline "fill: blue" and stays, unless the inline one is
  // important too.
  for (size_t i = 0; i < firstImportant; ++i) apply(ruled[i]->name, ruled[i]->value);
  for (const Declaration& d : inline_)
    if (!d.important) apply(d.name, d.value);
  for (size_t i = firstImportant; i < ruled.size(); ++i) apply(ruled[i]->name, ruled[i]->value);
  for (const Declaration& d : inline_)
    if (d.important) apply(d.name, d.value);
  return style;
}

}  // namespace vexlo_shape::svg
