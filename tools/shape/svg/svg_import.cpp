// SVG import: reads the document with pugixml and walks its element tree
// with an explicit stack (a deeply nested document must not exhaust the
// C++ stack), carrying each group's style and transform down to the
// drawing elements, which become vertices through an Outline.
#include "svg_import.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "svg_flatten.h"
#include "svg_numbers.h"
#include "svg_outline.h"
#include "svg_path.h"
#include "svg_style.h"
#include "svg_transform.h"

namespace vexlo_shape {

namespace {

// The reader's parts (numbers, transforms, paths, flattening, colours, style).
using namespace svg;

// Deeper content is skipped with a warning; real drawings nest a few dozen
// levels at most, and the walk's memory grows with the depth.
constexpr size_t kMaxDepth = 1000;
// Past this many warnings only their count is reported, so that a document
// of a million unusable elements does not produce a million lines.
constexpr size_t kMaxWarnings = 1000;
// Vertices allowed: a floor for small documents with large curves, and a
// few per byte of input beyond it.
constexpr size_t kVertexFloor = size_t{1} << 18;
constexpr size_t kVerticesPerByte = 4;

struct Frame {
  pugi::xml_node next;  // the next child to visit
  Style style;
  Affine transform;     // this group's coordinates to user units
};

struct Walk {
  const SvgImportOptions& options;
  SvgImport& result;
  Outline outline;
  size_t droppedWarnings = 0;
  bool depthWarned = false;

  void warn(pugi::xml_node element, const std::string& what) {
    if (result.warnings.size() >= kMaxWarnings) {
      ++droppedWarnings;
      return;
    }
    // Long names are cut: the line stays short whatever the document holds.
    std::string line = "<";
    line.append(std::string_view(element.name()).substr(0, 60));
    line += '>';
    if (ptrdiff_t at = element.offset_debug(); at >= 0) {
      line += " at offset ";
      line += std::to_string(at);
    }
    line += ": ";
    line += what;
    result.warnings.push_back(std::move(line));
  }
};

enum class Kind { Group, Shape, Quiet, Unsupported };

// The element's name without an "svg:" prefix; other prefixes belong to
// other vocabularies (an editor's metadata) and are passed over quietly.
Kind classify(std::string_view name, std::string_view& local) {
  if (name.substr(0, 4) == "svg:") name.remove_prefix(4);
  local = name;
  if (name.find(':') != std::string_view::npos) return Kind::Quiet;
  if (name == "g" || name == "a" || name == "svg" || name == "switch") return Kind::Group;
  if (name == "path" || name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
      name == "polyline" || name == "polygon")
    return Kind::Shape;
  if (name == "title" || name == "desc" || name == "metadata") return Kind::Quiet;
  return Kind::Unsupported;
}

std::string_view attribute(pugi::xml_node e, const char* name) {
  pugi::xml_attribute a = e.attribute(name);
  return a ? std::string_view(a.value()) : std::string_view();
}

// The element's style over its parent's: presentation attributes, then the
// style attribute, which takes precedence.
Style elementStyle(Walk& w, pugi::xml_node e, const Style& parent) {
  Style style = childStyle(parent);
  for (pugi::xml_attribute a : e.attributes()) {
    std::string_view name = a.name();
    if (name == "style") continue;
    std::string why = applyProperty(style, name, a.value());
    if (!why.empty()) w.warn(e, why);
  }
  if (pugi::xml_attribute a = e.attribute("style")) {
    std::string why = applyStyleAttribute(style, a.value());
    if (!why.empty()) w.warn(e, why);
  }
  return style;
}

// The element's transform composed under its parent's; false (with a
// warning) when the attribute is unusable, and the element is skipped.
bool elementTransform(Walk& w, pugi::xml_node e, const Affine& parent, Affine& out) {
  out = parent;
  pugi::xml_attribute a = e.attribute("transform");
  if (!a) return true;
  Affine own;
  std::string why;
  if (!parseTransform(a.value(), own, why)) {
    w.warn(e, why + "; element skipped");
    return false;
  }
  out = compose(parent, own);
  if (!isFinite(out)) {
    w.warn(e, "transform overflows; element skipped");
    return false;
  }
  return true;
}

bool length(Walk& w, pugi::xml_node e, const char* name, double& value) {
  value = 0.0;
  std::string_view text = attribute(e, name);
  if (text.empty()) return true;
  if (parseLength(text, value)) return true;
  w.warn(e, std::string("unusable ") + name + " \"" + std::string(text.substr(0, 40)) + "\"; element skipped");
  return false;
}

// A rectangle, rounded when rx or ry is set (a missing one takes the
// other's value; both at most half the side).
void drawRect(Walk& w, pugi::xml_node e) {
  double x, y, width, height, rx, ry;
  if (!length(w, e, "x", x) || !length(w, e, "y", y) || !length(w, e, "width", width) ||
      !length(w, e, "height", height) || !length(w, e, "rx", rx) || !length(w, e, "ry", ry))
    return;
  if (width <= 0 || height <= 0) return;  // SVG draws nothing
  bool hasRx = e.attribute("rx") && rx > 0, hasRy = e.attribute("ry") && ry > 0;
  if (!hasRx) rx = hasRy ? ry : 0.0;
  if (!hasRy) ry = hasRx ? rx : 0.0;
  rx = std::min(std::fabs(rx), width / 2);
  ry = std::min(std::fabs(ry), height / 2);
  Outline& o = w.outline;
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

void drawEllipse(Outline& o, double cx, double cy, double rx, double ry) {
  if (rx <= 0 || ry <= 0) return;
  moveTo(o, {cx + rx, cy});
  arcTo(o, rx, ry, 0, false, true, {cx, cy + ry});
  arcTo(o, rx, ry, 0, false, true, {cx - rx, cy});
  arcTo(o, rx, ry, 0, false, true, {cx, cy - ry});
  arcTo(o, rx, ry, 0, false, true, {cx + rx, cy});
  closePath(o);
}

void drawShape(Walk& w, pugi::xml_node e, std::string_view name) {
  Outline& o = w.outline;
  std::string why;
  if (name == "path") {
    why = drawPathData(attribute(e, "d"), o);
  } else if (name == "polyline" || name == "polygon") {
    why = drawPoints(attribute(e, "points"), name == "polygon", o);
  } else if (name == "line") {
    double x1, y1, x2, y2;
    if (!length(w, e, "x1", x1) || !length(w, e, "y1", y1) || !length(w, e, "x2", x2) || !length(w, e, "y2", y2))
      return;
    moveTo(o, {x1, y1});
    lineTo(o, {x2, y2});
  } else if (name == "rect") {
    drawRect(w, e);
  } else if (name == "circle") {
    double cx, cy, r;
    if (!length(w, e, "cx", cx) || !length(w, e, "cy", cy) || !length(w, e, "r", r)) return;
    drawEllipse(o, cx, cy, r, r);
  } else if (name == "ellipse") {
    double cx, cy, rx, ry;
    if (!length(w, e, "cx", cx) || !length(w, e, "cy", cy) || !length(w, e, "rx", rx) || !length(w, e, "ry", ry))
      return;
    drawEllipse(o, cx, cy, rx, ry);
  }
  if (!why.empty()) w.warn(e, why + "; the rest is dropped");
  if (o.overflow) w.warn(e, "coordinates overflow; the rest is dropped");
  if (o.capped) {
    w.warn(e, "a curve needed more than " + std::to_string(kMaxSegmentsPerCurve) + " segments; flattened coarser");
  }
}

std::string unsupportedReason(std::string_view name) {
  if (name == "defs" || name == "symbol")
    return "content drawn only through references, which are not followed; skipped";
  if (name == "use") return "references are not followed; skipped";
  if (name == "style") return "style sheets are not applied; skipped";
  return "element not supported; skipped";
}

void walk(Walk& w, pugi::xml_node root) {
  Style rootStyle;
  Affine rootTransform;
  rootStyle = elementStyle(w, root, rootStyle);
  if (rootStyle.hidden || !elementTransform(w, root, Affine{}, rootTransform)) return;

  std::vector<Frame> stack;
  stack.push_back({root.first_child(), rootStyle, rootTransform});
  while (!stack.empty() && !w.outline.overBudget) {
    Frame& top = stack.back();
    pugi::xml_node e = top.next;
    if (!e) {
      stack.pop_back();
      continue;
    }
    top.next = e.next_sibling();
    if (e.type() != pugi::node_element) continue;
    std::string_view name;
    Kind kind = classify(e.name(), name);
    if (kind == Kind::Quiet) continue;
    if (kind == Kind::Unsupported) {
      w.warn(e, unsupportedReason(name));
      continue;
    }
    Style style = elementStyle(w, e, top.style);
    if (style.hidden) continue;
    Affine transform;
    if (!elementTransform(w, e, top.transform, transform)) continue;
    if (kind == Kind::Group) {
      if (stack.size() >= kMaxDepth) {
        if (!w.depthWarned) w.warn(e, "nested more than " + std::to_string(kMaxDepth) + " deep; content skipped");
        w.depthWarned = true;
        continue;
      }
      if (name == "svg") {
        // A nested viewport: placed at x, y; its own viewBox scaling is not applied.
        double x = 0, y = 0;
        if (!length(w, e, "x", x) || !length(w, e, "y", y)) continue;
        transform = compose(transform, Affine{1, 0, 0, 1, x, y});
        if (e.attribute("viewBox")) w.warn(e, "nested viewBox not applied");
      }
      pugi::xml_node first = e.first_child();
      stack.push_back({first, style, transform});
      continue;
    }
    bool reference = false;
    uint32_t colour = vertexColour(style, w.options.fallbackColour, reference);
    if (reference) w.warn(e, "gradient or pattern paint drawn in the fallback colour");
    beginElement(w.outline, transform, colour);
    drawShape(w, e, name);
  }
}

// Line and column of a byte offset, for error messages.
std::string position(std::string_view document, ptrdiff_t offset) {
  size_t end = std::min(document.size(), static_cast<size_t>(std::max<ptrdiff_t>(offset, 0)));
  size_t line = 1, column = 1;
  for (size_t i = 0; i < end; ++i) {
    if (document[i] == '\n') { ++line; column = 1; }
    else ++column;
  }
  return "offset " + std::to_string(offset) + " (line " + std::to_string(line) + ", column " +
         std::to_string(column) + ")";
}

}  // namespace

SvgImport importSvg(std::string_view document, const SvgImportOptions& options) {
  SvgImport result;
  try {
    pugi::xml_document xml;
    // Default parsing: character references and the five predefined entities
    // are expanded; a DOCTYPE's internal subset is not, and nothing external
    // is ever fetched.
    pugi::xml_parse_result parsed =
        xml.load_buffer(document.data(), document.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
      result.error = std::string("not well-formed XML: ") + parsed.description() + " at " +
                     position(document, parsed.offset);
      return result;
    }
    pugi::xml_node root = xml.document_element();
    std::string_view rootName = root.name();
    if (rootName != "svg" && rootName != "svg:svg") {
      result.error = "the root element is <" + std::string(rootName.substr(0, 60)) + ">, not <svg>";
      return result;
    }
    SvgImportOptions checked = options;
    if (!(checked.tolerance > 0.0) || !std::isfinite(checked.tolerance)) {
      result.warnings.push_back("tolerance must be a positive number; 0.25 used");
      checked.tolerance = 0.25;
    }
    Walk w{checked, result, {}};
    w.outline.out = &result.vertices;
    w.outline.tolerance = checked.tolerance;
    w.outline.budget = kVertexFloor + kVerticesPerByte * document.size();
    // Path-heavy documents give up to about one vertex per 8 bytes at the
    // default tolerance; reserving twice that up front saves the copies of
    // repeated growth on large inputs. Pages never written are never touched,
    // so the spare room costs address space, not memory; under an address
    // space limit the import goes on without it.
    try {
      result.vertices.reserve(std::min(w.outline.budget, document.size() / 4));
    } catch (const std::bad_alloc&) {
    }
    walk(w, root);
    if (w.outline.overBudget) {
      result.warnings.push_back("the drawing needs more than " + std::to_string(w.outline.budget) +
                                " vertices; the rest is dropped");
    }
    if (w.droppedWarnings > 0) {
      result.warnings.push_back(std::to_string(w.droppedWarnings) + " further warnings not listed");
    }
    result.ok = true;
  } catch (const std::bad_alloc&) {
    result = SvgImport();
    result.error = "not enough memory to read the document";
  }
  return result;
}

}  // namespace vexlo_shape
