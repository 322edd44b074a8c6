// The pen-up vertex of a subpath is written only when its first segment
// arrives, so a lone moveto leaves no stray point behind.
#include "svg_outline.h"

#include <cmath>

#include "svg_flatten.h"

namespace vexlo_shape::svg {

namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool room(Outline& o, size_t count) {
  if (o.overflow) return false;
  if (o.overBudget || o.out->size() + count > o.budget) {
    o.overBudget = true;
    return false;
  }
  return true;
}

// Emits the pen-up vertex if this is the subpath's first segment.
bool open(Outline& o) {
  if (o.started) return !o.overflow;
  if (!finite(o.userStart)) o.overflow = true;
  if (!room(o, 1)) return false;
  o.out->emplace_back(o.userStart.x, o.userStart.y, o.colour, 1);
  o.started = true;
  return true;
}

// Huge coordinates under a huge (finite) transform can overflow; such an
// element is cut where it happens rather than given infinite vertices.
void emitScratch(Outline& o) {
  for (const Point& p : o.scratch) {
    if (!finite(p)) o.overflow = true;
  }
  if (!open(o) || !room(o, o.scratch.size())) return;
  for (const Point& p : o.scratch) o.out->emplace_back(p.x, p.y, o.colour, 0);
}

}  // namespace

void beginElement(Outline& o, const Affine& toUser, uint32_t colour) {
  o.toUser = toUser;
  o.colour = colour;
  o.capped = false;
  o.overflow = false;
  o.started = false;
  o.current = o.start = {};
  o.userStart = apply(toUser, {});
}

void moveTo(Outline& o, Point p) {
  o.current = o.start = p;
  o.userStart = apply(o.toUser, p);
  o.started = false;
}

void lineTo(Outline& o, Point p) {
  o.scratch.clear();
  o.scratch.push_back(apply(o.toUser, p));
  emitScratch(o);
  o.current = p;
}

void cubicTo(Outline& o, Point c1, Point c2, Point p) {
  Point u0 = apply(o.toUser, o.current), u1 = apply(o.toUser, c1), u2 = apply(o.toUser, c2),
        u3 = apply(o.toUser, p);
  o.scratch.clear();
  flattenCubic(u0, u1, u2, u3, cubicSegments(u0, u1, u2, u3, o.tolerance, o.capped), o.scratch);
  emitScratch(o);
  o.current = p;
}

void quadTo(Outline& o, Point c, Point p) {
  Point u0 = apply(o.toUser, o.current), u1 = apply(o.toUser, c), u2 = apply(o.toUser, p);
  o.scratch.clear();
  flattenQuad(u0, u1, u2, quadSegments(u0, u1, u2, o.tolerance, o.capped), o.scratch);
  emitScratch(o);
  o.current = p;
}

void arcTo(Outline& o, double rx, double ry, double rotation, bool largeArc, bool sweep, Point p) {
  o.scratch.clear();
  flattenArc(o.current, rx, ry, rotation, largeArc, sweep, p, o.toUser, o.tolerance, o.scratch, o.capped);
  if (!o.scratch.empty()) emitScratch(o);
  o.current = p;
}

void closePath(Outline& o) {
  if (o.started && !o.overBudget && !o.overflow) {
    const kestrum::Vertex& last = o.out->back();
    if ((last.x != o.userStart.x || last.y != o.userStart.y) && room(o, 1)) {
      o.out->emplace_back(o.userStart.x, o.userStart.y, o.colour, 0);
    }
  }
  o.current = o.start;
  o.started = false;
}

}  // namespace vexlo_shape::svg
