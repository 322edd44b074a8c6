// Lengths are read against the nearest viewport (percentages) and the
// element's font size (em, ex); a missing length is 0, as SVG says.
#include "svg_shapes.h"

#include <algorithm>
#include <cmath>

#include "svg_path.h"

namespace vexlo_shape::svg {

namespace {

// Reads several attributes of one element against one context. Calls can be chained with ||: the
// first failure ends the chain and leaves its reason in why.
struct Lengths {
  pugi::xml_node e;
  const LengthContext& context;
  std::string why;

  bool get(const char* name, Axis axis, double& value) {
    // Set before the lookup, so a missing attribute succeeds with 0.
    value = 0.0;
    pugi::xml_attribute a = e.attribute(name);
    if (!a) return true;
    std::string_view text = a.value();
    if (parseLength(text, context, axis, value)) return true;
    why = std::string("unusable ") + name + " \"" + std::string(text.substr(0, 40)) + "\"; element skipped";
    return false;
  }
};

// Runs right along the top, down the right side and back round. The radii must already be at most
// half the sides, or the straight edges would run backwards; at exactly half, an edge shrinks to
// no length.
void drawRect(Outline& o, double x, double y, double width, double height, double rx, double ry) {
  if (rx == 0 || ry == 0) {
    moveTo(o, {x, y});
    lineTo(o, {x + width, y});
    lineTo(o, {x + width, y + height});
    lineTo(o, {x, y + height});
    closePath(o);
    return;
  }
  moveTo(o, {x + rx, y});
  lineTo(o, {x + width - rx, y});
  arcTo(o, rx, ry, 0, false, true, {x + width, y + ry});
  lineTo(o, {x + width, y + height - ry});
  arcTo(o, rx, ry, 0, false, true, {x + width - rx, y + height});
  lineTo(o, {x + rx, y + height});
  arcTo(o, rx, ry, 0, false, true, {x, y + height - ry});
  lineTo(o, {x, y + ry});
  arcTo(o, rx, ry, 0, false, true, {x + rx, y});
  closePath(o);
}

// Uses four quarter arcs because SVG draws nothing for an arc that ends where it starts, so one
// full turn can't be a single arc.
void drawEllipse(Outline& o, double cx, double cy, double rx, double ry) {
  if (rx <= 0 || ry <= 0) return;
  moveTo(o, {cx + rx, cy});
  arcTo(o, rx, ry, 0, false, true, {cx, cy + ry});
  arcTo(o, rx, ry, 0, false, true, {cx - rx, cy});
  arcTo(o, rx, ry, 0, false, true, {cx, cy - ry});
  arcTo(o, rx, ry, 0, false, true, {cx + rx, cy});
  closePath(o);
}

}  // namespace

// Keep this in step with the branches of drawShape: a name accepted here without a branch there
// draws nothing and gives no reason.
bool isShape(std::string_view name) {
  return name == "path" || name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
         name == "polyline" || name == "polygon";
}

std::string drawShape(pugi::xml_node e, std::string_view name, const LengthContext& context, Outline& o) {
  Lengths l{e, context, {}};
  if (name == "path") {
    std::string why = drawPathData(e.attribute("d").value(), o);
    // What came before the error is already in o, so the message speaks of the rest and not of the
    // whole element.
    return why.empty() ? why : why + "; the rest is dropped";
  }
  if (name == "polyline" || name == "polygon") {
    std::string why = drawPoints(e.attribute("points").value(), name == "polygon", o);
    return why.empty() ? why : why + "; the rest is dropped";
  }
  if (name == "line") {
    double x1, y1, x2, y2;
    // All four values are read before anything is drawn, so a bad length leaves the outline
    // untouched.
    if (!l.get("x1", Axis::X, x1) || !l.get("y1", Axis::Y, y1) || !l.get("x2", Axis::X, x2) ||
        !l.get("y2", Axis::Y, y2))
      return l.why;
    moveTo(o, {x1, y1});
    lineTo(o, {x2, y2});
  } else if (name == "rect") {
    // Rounded when rx or ry is set (a missing or "auto" one takes the
    // other's value; both at most half the side).
    double x, y, width, height, rx, ry;
    if (!l.get("x", Axis::X, x) || !l.get("y", Axis::Y, y) || !l.get("width", Axis::X, width) ||
        !l.get("height", Axis::Y, height))
      return l.why;
    bool autoRx = !e.attribute("rx") || std::string_view(e.attribute("rx").value()) == "auto";
    bool autoRy = !e.attribute("ry") || std::string_view(e.attribute("ry").value()) == "auto";
    // An auto radius is not read here and stays unset until the fallback below; the tests for
    // hasRx and hasRy check the auto flag first, so they don't read an unset value.
    if ((!autoRx && !l.get("rx", Axis::X, rx)) || (!autoRy && !l.get("ry", Axis::Y, ry))) return l.why;
    if (width <= 0 || height <= 0) return "";  // SVG draws nothing
    bool hasRx = !autoRx && rx > 0, hasRy = !autoRy && ry > 0;
    if (!hasRx) rx = hasRy ? ry : 0.0;
    if (!hasRy) ry = hasRx ? rx : 0.0;
    // The limits come after the copying: in a 100 x 20 rect, rx = 30 alone makes ry 30 too, which
    // is then cut to 10 while rx stays 30.
    drawRect(o, x, y, width, height, std::min(std::fabs(rx), width / 2), std::min(std::fabs(ry), height / 2));
  } else if (name == "circle") {
    double cx, cy, r;
    if (!l.get("cx", Axis::X, cx) || !l.get("cy", Axis::Y, cy) || !l.get("r", Axis::Other, r)) return l.why;
    drawEllipse(o, cx, cy, r, r);
  } else if (name == "ellipse") {
    double cx, cy, rx, ry;
    if (!l.get("cx", Axis::X, cx) || !l.get("cy", Axis::Y, cy) || !l.get("rx", Axis::X, rx) ||
        !l.get("ry", Axis::Y, ry))
      return l.why;
    // A missing or auto radius takes the other's value.
    bool autoRx = !e.attribute("rx") || std::string_view(e.attribute("rx").value()) == "auto";
    bool autoRy = !e.attribute("ry") || std::string_view(e.attribute("ry").value()) == "auto";
    // With both radii missing neither copy happens; both stay 0 and drawEllipse draws nothing.
    if (autoRx && !autoRy) rx = ry;
    if (autoRy && !autoRx) ry = rx;
    drawEllipse(o, cx, cy, rx, ry);
  }
  return "";
}

}  // namespace vexlo_shape::svg
