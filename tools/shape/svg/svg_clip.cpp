// A clip path's shapes are flattened like drawn ones, under the referencing
// element's coordinates, the clip path's transform and their own; each
// becomes one region under its clip-rule. Hidden shapes let nothing through,
// as SVG says, and a clip path with none clips everything away.
#include "svg_clip.h"

#include <vector>

#include "svg_colour.h"
#include "svg_css.h"
#include "svg_shapes.h"
#include "svg_style.h"

namespace vexlo_shape::svg {

namespace {

// Starts from the identity, so an element without a transform attribute succeeds and leaves
// coordinates unchanged. On failure the parser's reason is wrapped with the element's name for the
// message.
bool transformOf(pugi::xml_node e, Affine& out, std::string& why) {
  out = Affine{};
  pugi::xml_attribute a = e.attribute("transform");
  if (!a) return true;
  if (parseTransform(a.value(), out, why)) return true;
  why = "its <" + std::string(localName(e)) + "> has an unusable transform (" + why + ")";
  return false;
}

// Carries what the children of one clip path share: the request, the output area, the failure text
// and a running vertex total. The references bind to readClipPath's arguments, so a Reader must
// not outlive that call. Its methods return false after setting why, and true also for elements
// that add nothing.
struct Reader {
  const ClipRequest& request;
  const Document& document;
  ClipArea& area;
  std::string& why;
  std::vector<kestrum::Vertex> scratch;
  // Counts the vertices of shapes read so far, so the budget covers the whole clip path: with a
  // budget of 1000 and 300 used, the next shape gets 700.
  size_t vertices = 0;

  bool shape(pugi::xml_node e, std::string_view name, const Style& style, const Affine& toUser) {
    if (style.displayNone || !style.visible) return true;  // lets nothing through
    // The buffer is reused between shapes, and regionOf below reads it from index 0, so leftovers
    // would join the previous shape to this one.
    scratch.clear();
    Outline o;
    o.out = &scratch;
    o.tolerance = request.tolerance;
    o.budget = request.vertexBudget - vertices;
    beginElement(o, toUser, 0);
    LengthContext lengths = request.lengths;
    lengths.fontSize = style.fontSize;
    std::string problem = drawShape(e, name, lengths, o);
    // The comma expression assigns the reason and then returns false; the same form is used for
    // the other refusals.
    if (!problem.empty()) return why = "its <" + std::string(name) + ">: " + problem, false;
    // Limits hit while drawing are reported through flags on the outline, separately from the
    // problem text, so both must be checked before the shape is kept.
    if (o.overBudget || o.overflow || o.capped) return why = "its <" + std::string(name) + "> is too large", false;
    vertices += scratch.size();
    Region region = regionOf(scratch, 0, style.clipEvenOdd);
    if (!region.rings.empty()) area.shapes.push_back(std::move(region));
    return true;
  }

  bool child(pugi::xml_node e, const Style& parent, const Affine& base) {
    std::string_view name = localName(e);
    // Descriptions and other vocabularies' elements (an editor's notes) add nothing.
    if (name == "title" || name == "desc" || name == "metadata" || name.find(':') != std::string_view::npos)
      return true;
    std::vector<std::string> ignored;
    Style style = computeStyle(e, parent, document.sheet, request.lengths, ignored);
    // The result is one flat list of regions with no place for a clip inside a clip, so such a
    // shape is refused instead of being drawn unclipped.
    if (!style.clipPath.empty()) return why = "a shape in it is clipped itself", false;
    Affine own;
    if (!transformOf(e, own, why)) return false;
    Affine toUser = compose(base, own);
    if (isShape(name)) return shape(e, name, style, toUser);
    if (name != "use") return why = "it holds a <" + std::string(name.substr(0, 40)) + ">", false;
    // A <use> of one shape, moved by its x and y.
    pugi::xml_node target = document.byId(referencedId(e));
    std::string_view targetName = localName(target);
    // Only a direct reference to a shape is followed. A <use> that points to a group or another
    // <use> is refused, so references cannot form a loop here.
    if (!target || !isShape(targetName)) return why = "it uses something other than a shape", false;
    // A missing x or y stays 0; only one that is present but cannot be parsed is an error.
    double x = 0, y = 0;
    if ((e.attribute("x") && !parseLength(e.attribute("x").value(), request.lengths, Axis::X, x)) ||
        (e.attribute("y") && !parseLength(e.attribute("y").value(), request.lengths, Axis::Y, y)))
      return why = "its <use> has an unusable x or y", false;
    // The target is styled with the <use> as its parent, so inherited properties come from where
    // it is used, not from where it is defined.
    Style targetStyle = computeStyle(target, style, document.sheet, request.lengths, ignored);
    if (!targetStyle.clipPath.empty()) return why = "a shape in it is clipped itself", false;
    Affine targetOwn;
    if (!transformOf(target, targetOwn, why)) return false;
    // The innermost step comes last: the target's own transform, then the shift, then the <use>'s
    // transform and the base. With x = 10 and a target scaled by 2, the point (3, 0) goes to (6,
    // 0) and then (16, 0); the other order would give (26, 0).
    return shape(target, targetName, targetStyle,
                 compose(compose(toUser, Affine{1, 0, 0, 1, x, y}), targetOwn));
  }
};

}  // namespace

// Resolves the reference, checks the clip path element itself, then reads its children in document
// order. The first child that cannot be used ends the reading with false, and area may then hold
// the shapes before it, so its content counts only when the result is true.
bool readClipPath(const ClipRequest& request, const Document& document, ClipArea& area, std::string& why) {
  Paint reference = parsePaint(request.value);
  if (reference.kind != PaintKind::Reference) return why = "it is not a reference to a clip path", false;
  pugi::xml_node clip = document.byId(reference.reference);
  if (!clip) return why = "#" + std::string(reference.reference.substr(0, 60)) + " is not in the document", false;
  if (localName(clip) != "clipPath") return why = "it names no <clipPath>", false;
  std::string_view units = clip.attribute("clipPathUnits").value();
  if (!units.empty() && units != "userSpaceOnUse")
    return why = "its clipPathUnits are the clipped element's bounding box", false;
  std::vector<std::string> ignored;
  // Starts from a default Style: the children inherit from the clip path, not from the element
  // that refers to it.
  Style style = computeStyle(clip, Style{}, document.sheet, request.lengths, ignored);
  if (!style.clipPath.empty()) return why = "the clip path is clipped itself", false;
  Affine own;
  if (!transformOf(clip, own, why)) return false;
  const Affine base = compose(request.userSpace, own);
  // Tested once here, before the matrix is handed down to the children as their base.
  if (!isFinite(base)) return why = "its transform overflows", false;
  Reader reader{request, document, area, why, {}, 0};
  area.shapes.clear();
  // Text and comments between the elements are passed over; only element nodes are read.
  for (pugi::xml_node c : clip.children())
    if (c.type() == pugi::node_element && !reader.child(c, style, base)) return false;
  return true;
}

}  // namespace vexlo_shape::svg
