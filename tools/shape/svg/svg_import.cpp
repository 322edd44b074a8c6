// SVG import: reads the document with pugixml, indexes its ids and style
// sheets, then walks the element tree with an explicit stack (a deeply
// nested document must not exhaust the C++ stack), carrying each group's
// style, transform and viewport down to the drawing elements, which become
// vertices through an Outline. A <use> pushes its referenced element as a
// one-element frame, so references cost no recursion either; the chain of
// references being expanded is kept to refuse loops.
#include "svg_import.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "svg_clip.h"
#include "svg_clip_geometry.h"
#include "svg_document.h"
#include "svg_flatten.h"
#include "svg_gzip.h"
#include "svg_numbers.h"
#include "svg_outline.h"
#include "svg_paint_server.h"
#include "svg_shapes.h"
#include "svg_style.h"
#include "svg_transform.h"
#include "svg_viewport.h"

namespace vexlo_shape {

namespace {

using namespace svg;

// Deeper content is skipped with a warning; real drawings nest a few dozen
// levels at most, and the walk's memory grows with the depth.
constexpr size_t kMaxDepth = 1000;
// <use> inside what a <use> references, this many deep at most.
constexpr uint32_t kMaxReferenceDepth = 32;
// Past this many warnings only their count is reported, so that a document
// of a million unusable elements does not produce a million lines.
constexpr size_t kMaxWarnings = 1000;
// Vertices allowed: a floor for small documents with large curves, and a
// few per byte of input beyond it.
constexpr size_t kVertexFloor = size_t{1} << 18;
constexpr size_t kVerticesPerByte = 4;
// Elements visited, references expanded: a floor, and a multiple of the
// document's own element count.
constexpr size_t kVisitFloor = size_t{1} << 22;
constexpr size_t kVisitsPerElement = 16;
// Clipping's work (segment pairs tested): a floor, and a multiple of the
// input's size; past it clip paths are no longer applied, with a warning.
constexpr size_t kClipWorkFloor = size_t{1} << 27;
constexpr size_t kClipWorkPerByte = 256;

struct Frame {
  pugi::xml_node next;      // the next element to visit
  bool single = false;      // visit next alone (a referenced element), not its siblings too
  bool popsReference = false;  // this frame expands a reference: leaving it ends that reference
  uint32_t references = 0;  // how many <use> deep
  Style style;
  Affine transform;         // this group's coordinates to user units
  LengthContext lengths;    // the nearest viewport
  std::vector<std::shared_ptr<const ClipArea>> clips;  // the clip paths over this frame's content, in user units
};

struct Walk {
  const SvgImportOptions& options;
  SvgImport& result;
  Document document;
  Outline outline;
  std::vector<Frame> stack;
  std::vector<pugi::xml_node> referenced;  // the references being expanded, outermost first
  std::vector<std::string> reasons;        // scratch for style warnings
  size_t visits = 0;
  size_t visitBudget = 0;
  size_t droppedWarnings = 0;
  bool depthWarned = false;
  bool visitsWarned = false;
  size_t clipWorkLeft = 0;
  size_t clipVerticesLeft = 0;  // vertices clip paths may still take
  bool clipWorkWarned = false;

  void warn(pugi::xml_node element, const std::string& what) {
    if (result.warnings.size() >= kMaxWarnings) {
      ++droppedWarnings;
      return;
    }
    // Long names are cut: the line stays short whatever the document holds.
    std::string line = "<";
    line.append(std::string_view(element.name()).substr(0, 60));
    line += '>';
    if (std::string_view id = element.attribute("id").value(); !id.empty()) {
      line += " id=\"";
      line.append(id.substr(0, 60));
      line += '"';
    }
    if (ptrdiff_t at = element.offset_debug(); at >= 0) {
      line += " at offset ";
      line += std::to_string(at);
    }
    line += ": ";
    line += what;
    result.warnings.push_back(std::move(line));
  }
};

enum class Kind { Group, Switch, Viewport, Use, Shape, Quiet, Unsupported };

// Elements with a prefix other than "svg:" belong to other vocabularies (an
// editor's metadata) and are passed over quietly, as are those drawn only
// through references (defs, symbol, gradients, clip paths, markers...).
Kind classify(pugi::xml_node e, std::string_view& local) {
  std::string_view name = e.name();
  local = localName(e);
  if (local.find(':') != std::string_view::npos) return Kind::Quiet;
  if (local == "g" || local == "a") return Kind::Group;
  if (local == "switch") return Kind::Switch;
  if (local == "svg") return Kind::Viewport;
  if (local == "use") return Kind::Use;
  if (isShape(local)) return Kind::Shape;
  static constexpr std::string_view kQuiet[] = {
      "title", "desc", "metadata", "defs", "symbol", "style", "script", "linearGradient", "radialGradient",
      "pattern", "clipPath", "mask", "marker", "filter", "stop", "font", "font-face", "glyph", "missing-glyph",
      "view", "cursor", "animate", "animateMotion", "animateTransform", "animateColor", "set", "mpath",
      "color-profile", "solidColor", "solidcolor", "meshgradient", "hatch"};
  for (std::string_view q : kQuiet)
    if (local == q) return Kind::Quiet;
  (void)name;
  return Kind::Unsupported;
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

Style styleOf(Walk& w, pugi::xml_node e, const Frame& parent) {
  w.reasons.clear();
  Style style = computeStyle(e, parent.style, w.document.sheet, parent.lengths, w.reasons);
  for (const std::string& why : w.reasons) w.warn(e, why);
  return style;
}

bool lengthOf(Walk& w, pugi::xml_node e, const char* name, const LengthContext& lengths, Axis axis,
              double fallback, double& value) {
  value = fallback;
  pugi::xml_attribute a = e.attribute(name);
  if (!a || std::string_view(a.value()) == "auto") return true;
  if (parseLength(a.value(), lengths, axis, value)) return true;
  w.warn(e, std::string("unusable ") + name + " \"" + std::string(std::string_view(a.value()).substr(0, 40)) +
                "\"; element skipped");
  return false;
}

// The frame for the content of a viewport element (<svg> or a referenced
// <symbol>) placed at x, y with its width and height (a <use>'s when it
// gives them); false when the viewport is empty or unusable.
bool enterViewport(Walk& w, pugi::xml_node e, pugi::xml_node sizeFrom, Frame& frame) {
  const LengthContext& outer = frame.lengths;
  double x = 0, y = 0, width = outer.viewportWidth, height = outer.viewportHeight;
  if (!lengthOf(w, sizeFrom, "x", outer, Axis::X, 0, x) || !lengthOf(w, sizeFrom, "y", outer, Axis::Y, 0, y))
    return false;
  // A <use>'s width and height win over the viewport element's own.
  auto side = [&](const char* name, Axis axis, double& value) {
    pugi::xml_node from = sizeFrom.attribute(name) ? sizeFrom : e;
    return lengthOf(w, from, name, outer, axis, value, value);
  };
  if (!side("width", Axis::X, width) || !side("height", Axis::Y, height)) return false;
  if (!(width > 0) || !(height > 0)) return false;  // SVG draws nothing in an empty viewport
  Affine place{1, 0, 0, 1, x, y};
  frame.lengths.viewportWidth = width;
  frame.lengths.viewportHeight = height;
  if (pugi::xml_attribute a = e.attribute("viewBox")) {
    ViewBox box;
    if (!parseViewBox(a.value(), box)) {
      w.warn(e, "unusable viewBox \"" + std::string(std::string_view(a.value()).substr(0, 40)) + "\" ignored");
    } else if (box.width == 0 || box.height == 0) {
      return false;
    } else {
      place = compose(place, viewBoxTransform(box, e.attribute("preserveAspectRatio").value(), width, height));
      frame.lengths.viewportWidth = box.width;
      frame.lengths.viewportHeight = box.height;
    }
  }
  frame.transform = compose(frame.transform, place);
  return isFinite(frame.transform);
}

// Adds the element's clip path to the frame (in its coordinates, which the
// frame's transform holds); false when it lets nothing through, and the
// element is left out. A clip path that cannot be applied is warned and the
// content drawn unclipped, as is a mask.
bool takeClipPath(Walk& w, pugi::xml_node e, Frame& frame) {
  if (!frame.style.mask.empty())
    w.warn(e, "mask " + std::string(frame.style.mask.substr(0, 60)) + " not applied; its content is drawn unmasked");
  if (frame.style.clipPath.empty()) return true;
  ClipRequest request{frame.style.clipPath, frame.transform, frame.lengths, w.options.tolerance, w.clipVerticesLeft};
  auto area = std::make_shared<ClipArea>();
  std::string why;
  if (!readClipPath(request, w.document, *area, why)) {
    w.warn(e, "clip-path " + std::string(frame.style.clipPath.substr(0, 60)) + " not applied (" + why +
                  "); its content is drawn unclipped");
    return true;
  }
  for (const Region& shape : area->shapes) w.clipVerticesLeft -= std::min(w.clipVerticesLeft, shape.edges());
  if (area->shapes.empty()) {
    ++w.result.leftOut;
    return false;
  }
  frame.clips.push_back(std::move(area));
  return true;
}

bool pushFrame(Walk& w, pugi::xml_node e, Frame frame) {
  if (w.stack.size() >= kMaxDepth) {
    if (!w.depthWarned) w.warn(e, "nested more than " + std::to_string(kMaxDepth) + " deep; content skipped");
    w.depthWarned = true;
    return false;
  }
  w.stack.push_back(std::move(frame));
  return true;
}

bool isAncestorOrSelf(pugi::xml_node candidate, pugi::xml_node e) {
  for (; e; e = e.parent())
    if (e == candidate) return true;
  return false;
}

// A <use>: its referenced element drawn as its child, moved by x and y.
void expandUse(Walk& w, pugi::xml_node e, const Frame& parent, Frame frame) {
  std::string_view id = referencedId(e);
  pugi::xml_node target = id.empty() ? pugi::xml_node() : w.document.byId(id);
  const std::string named = "#" + std::string(id.substr(0, 60));
  if (!target) {
    w.warn(e, id.empty() ? "no reference to follow; skipped" : "reference to " + named + ", which is not in the document; skipped");
    return;
  }
  if (parent.references >= kMaxReferenceDepth) {
    w.warn(e, "references nested more than " + std::to_string(kMaxReferenceDepth) + " deep; skipped");
    return;
  }
  if (isAncestorOrSelf(target, e) || std::find(w.referenced.begin(), w.referenced.end(), target) != w.referenced.end()) {
    w.warn(e, "reference loop through " + named + "; skipped");
    return;
  }
  std::string_view kind = localName(target);
  frame.references = parent.references + 1;
  frame.popsReference = true;
  if (kind == "symbol" || kind == "svg") {
    // The viewport's own style sits between the <use> and its content.
    Frame inner = frame;
    inner.style = styleOf(w, target, frame);
    if (inner.style.displayNone || inner.style.opacity <= 0) {
      ++w.result.leftOut;
      return;
    }
    if (kind == "svg" && !elementTransform(w, target, inner.transform, inner.transform)) return;
    if (!enterViewport(w, target, e, inner)) return;
    inner.next = target.first_child();
    inner.single = false;
    if (pushFrame(w, e, std::move(inner))) w.referenced.push_back(target);
    return;
  }
  frame.next = target;
  frame.single = true;
  if (pushFrame(w, e, std::move(frame))) w.referenced.push_back(target);
}

// The first child a <switch> draws: one that asks for no extension.
pugi::xml_node switchChoice(pugi::xml_node e) {
  for (pugi::xml_node c : e.children()) {
    if (c.type() != pugi::node_element) continue;
    if (c.attribute("requiredExtensions")) continue;
    if (pugi::xml_attribute lang = c.attribute("systemLanguage")) {
      std::string_view list = lang.value();
      if (list.find("en") == std::string_view::npos) continue;
    }
    return c;
  }
  return {};
}

// Cuts the element's new vertices to its clip paths, within the work budget.
void clipElement(Walk& w, pugi::xml_node e, size_t from, const std::vector<std::shared_ptr<const ClipArea>>& clips,
                 bool filled, bool evenOdd, uint32_t colour) {
  if (clips.empty() || from == w.result.vertices.size()) return;
  std::vector<const ClipArea*> areas;
  for (const auto& c : clips) areas.push_back(c.get());
  size_t work = clipWork(w.result.vertices, from, areas, filled);
  if (work > w.clipWorkLeft) {
    if (!w.clipWorkWarned)
      w.warn(e, "clipping needs more work than the document's size allows; from here on content is drawn unclipped");
    w.clipWorkWarned = true;
    return;
  }
  w.clipWorkLeft -= work;
  applyClips(w.result.vertices, from, areas, filled, evenOdd, colour);
  if (w.result.vertices.size() > w.outline.budget) {
    w.result.vertices.resize(w.outline.budget);
    w.outline.overBudget = true;
  }
}

void drawElement(Walk& w, pugi::xml_node e, std::string_view name, const Style& style, const Affine& transform,
                 const LengthContext& lengths, const std::vector<std::shared_ptr<const ClipArea>>& clips) {
  if (!style.visible) {
    ++w.result.leftOut;
    return;
  }
  const Document& d = w.document;
  PaintColour stroke, fill;
  if (style.stroke.kind != PaintKind::None && style.strokeWidth > 0)
    stroke = paintColour(style.stroke, style.strokeOpacity, style, d, w.options.fallbackColour);
  if (name != "line" && style.fill.kind != PaintKind::None)
    fill = paintColour(style.fill, style.fillOpacity, style, d, w.options.fallbackColour);
  const PaintColour* chosen = stroke.paints ? &stroke : fill.paints ? &fill : nullptr;
  if (chosen == nullptr) {
    ++w.result.leftOut;
    return;
  }
  if (!chosen->approximation.empty()) w.warn(e, chosen->approximation);
  if (chosen == &stroke && style.dashed) w.warn(e, "stroke-dasharray not applied; the stroke's outline is whole");
  size_t before = w.result.vertices.size();
  beginElement(w.outline, transform, chosen->argb);
  LengthContext own = lengths;
  own.fontSize = style.fontSize;
  std::string why = drawShape(e, name, own, w.outline);
  if (!why.empty()) w.warn(e, why);
  if (w.outline.overflow) w.warn(e, "coordinates overflow; the rest is dropped");
  if (w.outline.capped)
    w.warn(e, "a curve needed more than " + std::to_string(kMaxSegmentsPerCurve) + " segments; flattened coarser");
  clipElement(w, e, before, clips, fill.paints, style.fillEvenOdd, chosen->argb);
  if (w.result.vertices.size() > before) ++w.result.drawn;
}

// Visits one element under the frame on top of the stack (which may grow).
void visit(Walk& w, pugi::xml_node e) {
  std::string_view name;
  Kind kind = classify(e, name);
  if (kind == Kind::Quiet) return;
  if (kind == Kind::Unsupported) {
    bool drawn = name == "text" || name == "image" || name == "foreignObject";
    w.warn(e, drawn ? "not imported (only outlines of shapes are); skipped" : "element not supported; skipped");
    return;
  }
  if (++w.visits > w.visitBudget) {
    if (!w.visitsWarned)
      w.warn(e, "the drawing expands to more than " + std::to_string(w.visitBudget) + " elements; the rest is dropped");
    w.visitsWarned = true;
    return;
  }
  const Frame& parent = w.stack.back();
  Frame frame;
  frame.style = styleOf(w, e, parent);
  if (frame.style.displayNone || frame.style.opacity <= 0) {
    ++w.result.leftOut;
    return;
  }
  frame.lengths = parent.lengths;
  frame.references = parent.references;
  frame.clips = parent.clips;
  if (!elementTransform(w, e, parent.transform, frame.transform)) return;
  if (!takeClipPath(w, e, frame)) return;
  switch (kind) {
    case Kind::Shape:
      drawElement(w, e, name, frame.style, frame.transform, frame.lengths, frame.clips);
      return;
    case Kind::Use: {
      double x = 0, y = 0;
      if (!lengthOf(w, e, "x", frame.lengths, Axis::X, 0, x) || !lengthOf(w, e, "y", frame.lengths, Axis::Y, 0, y))
        return;
      std::string_view target = localName(w.document.byId(referencedId(e)));
      // A symbol or svg takes x and y as its viewport's place.
      if (target != "symbol" && target != "svg") frame.transform = compose(frame.transform, Affine{1, 0, 0, 1, x, y});
      Frame copy = frame;
      expandUse(w, e, w.stack.back(), std::move(copy));
      return;
    }
    case Kind::Viewport:
      if (!enterViewport(w, e, e, frame)) return;
      frame.next = e.first_child();
      break;
    case Kind::Switch:
      frame.next = switchChoice(e);
      frame.single = true;
      break;
    default:
      frame.next = e.first_child();
      break;
  }
  pushFrame(w, e, std::move(frame));
}

void run(Walk& w, pugi::xml_node root) {
  Frame top;
  // The root's viewBox sets user units, which the result stays in; its size
  // only serves percentages.
  ViewBox box;
  if (parseViewBox(root.attribute("viewBox").value(), box) && box.width > 0 && box.height > 0) {
    top.lengths.viewportWidth = box.width;
    top.lengths.viewportHeight = box.height;
  } else {
    double v = 0;
    if (parseLength(root.attribute("width").value(), v) && v > 0) top.lengths.viewportWidth = v;
    if (parseLength(root.attribute("height").value(), v) && v > 0) top.lengths.viewportHeight = v;
  }
  w.stack.push_back(top);
  Frame rootFrame = top;
  rootFrame.style = styleOf(w, root, top);
  if (rootFrame.style.displayNone || rootFrame.style.opacity <= 0) {
    ++w.result.leftOut;
    return;
  }
  if (!elementTransform(w, root, Affine{}, rootFrame.transform)) return;
  if (!takeClipPath(w, root, rootFrame)) return;
  w.stack.clear();
  rootFrame.next = root.first_child();

  if (!w.options.onlyId.empty()) {
    pugi::xml_node target = w.document.byId(w.options.onlyId);
    if (!target) {
      w.result.error = "no element has the id \"" + w.options.onlyId.substr(0, 60) + "\"";
      return;
    }
    // The ancestors' styles, transforms and viewports, then the element alone.
    std::vector<pugi::xml_node> path;
    for (pugi::xml_node a = target.parent(); a && a != root; a = a.parent()) path.push_back(a);
    if (target == root) {
      w.stack.push_back(std::move(rootFrame));
    } else {
      w.stack.push_back(std::move(rootFrame));
      for (auto a = path.rbegin(); a != path.rend(); ++a) {
        const Frame& parent = w.stack.back();
        Frame frame = parent;
        frame.style = styleOf(w, *a, parent);
        if (frame.style.displayNone || frame.style.opacity <= 0) {
          ++w.result.leftOut;
          return;
        }
        if (!elementTransform(w, *a, parent.transform, frame.transform)) return;
        if (!takeClipPath(w, *a, frame)) return;
        if (localName(*a) == "svg" && !enterViewport(w, *a, *a, frame)) return;
        w.stack.push_back(std::move(frame));
      }
      w.stack.back().next = target;
      w.stack.back().single = true;
      Frame only = w.stack.back();
      w.stack.clear();
      w.stack.push_back(std::move(only));
    }
  } else {
    w.stack.push_back(std::move(rootFrame));
  }

  while (!w.stack.empty() && !w.outline.overBudget) {
    Frame& top = w.stack.back();
    pugi::xml_node e = top.next;
    if (!e) {
      if (top.popsReference) w.referenced.pop_back();
      w.stack.pop_back();
      continue;
    }
    top.next = top.single ? pugi::xml_node() : e.next_sibling();
    if (e.type() != pugi::node_element) continue;
    visit(w, e);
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

// Warnings and errors quote the document (names, selectors, values), which
// may hold line breaks and other control characters; each message must stay
// one line, so those become spaces.
void oneLine(std::string& message) {
  for (char& c : message)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
}

}  // namespace

SvgImport importSvg(std::string_view document, const SvgImportOptions& options) {
  SvgImport result;
  try {
    std::string unpacked;
    if (isGzip(document)) {
      std::string why;
      if (!gunzip(document, unpacked, why)) {
        result.error = "compressed SVG (.svgz) that cannot be unpacked: " + why;
        return result;
      }
      document = unpacked;
    }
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
    Walk w{checked, result, {}, {}, {}, {}, {}};
    std::vector<std::string> sheetReasons;
    indexDocument(root, w.document, sheetReasons);
    for (const std::string& why : sheetReasons) result.warnings.push_back("<style>: " + why);
    w.visitBudget = kVisitFloor + kVisitsPerElement * w.document.elements;
    w.outline.out = &result.vertices;
    w.outline.tolerance = checked.tolerance;
    w.outline.budget = kVertexFloor + kVerticesPerByte * document.size();
    w.clipVerticesLeft = w.outline.budget;
    w.clipWorkLeft = kClipWorkFloor + kClipWorkPerByte * document.size();
    // Path-heavy documents give up to about one vertex per 8 bytes at the
    // default tolerance; reserving twice that up front saves the copies of
    // repeated growth on large inputs. Pages never written are never touched,
    // so the spare room costs address space, not memory; under an address
    // space limit the import goes on without it.
    try {
      result.vertices.reserve(std::min(w.outline.budget, document.size() / 4));
    } catch (const std::bad_alloc&) {
    }
    run(w, root);
    for (std::string& warning : result.warnings) oneLine(warning);
    oneLine(result.error);
    if (!result.error.empty()) {
      result.vertices.clear();
      return result;
    }
    if (w.document.sheet.exhausted()) {
      result.warnings.push_back("<style>: matching the style sheets took more than " +
                                std::to_string(StyleSheet::kMatchBudget) + " steps; later elements got no sheet styles");
    }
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
