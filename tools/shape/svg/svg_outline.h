// Building vertices from an element's outline: subpaths in the element's
// own coordinates go in, user-unit vertices come out, each subpath opened by
// a pen-up vertex and curves flattened on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrum/kestrum.h"
#include "svg_transform.h"

namespace vexlo_shape::svg {

struct Outline {
  std::vector<kestrum::Vertex>* out = nullptr;  // where vertices go
  Affine toUser;                  // element coordinates to user units
  uint32_t colour = 0xFFFFFFFF;   // of every vertex this element makes
  double tolerance = 0.25;        // flattening error bound in user units
  size_t budget = 0;              // most vertices *out may hold
  bool overBudget = false;        // a vertex was refused for the budget
  bool capped = false;            // a curve was cut to kMaxSegmentsPerCurve
  bool overflow = false;          // a point left the finite numbers; the element stops there

  // Subpath state, element coordinates.
  Point current;
  Point start;
  bool started = false;           // the current subpath's pen-up vertex is out
  Point userStart;                // its user-unit position
  std::vector<Point> scratch;     // flattened points of one curve
};

// Starts an element: state reset, nothing emitted.
// Once overBudget or overflow is set, nothing more is emitted.
void beginElement(Outline& o, const Affine& toUser, uint32_t colour);

void moveTo(Outline& o, Point p);
void lineTo(Outline& o, Point p);
void cubicTo(Outline& o, Point c1, Point c2, Point p);
void quadTo(Outline& o, Point c, Point p);
void arcTo(Outline& o, double rx, double ry, double rotation, bool largeArc, bool sweep, Point p);
// Ends the subpath on its first point; the pen stays there, and a segment
// after it starts a new subpath from that point.
void closePath(Outline& o);

}  // namespace vexlo_shape::svg
