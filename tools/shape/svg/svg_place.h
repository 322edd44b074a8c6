// Placing an imported drawing for the editor: left in user units, scaled,
// centred on the origin, or fitted into the editor's home view (a 640 x 480
// screen with the shape's origin in its middle, at scale 1), so that what
// was a 16-unit icon or a 1,400-unit poster opens filling the screen.
#pragma once

#include <vector>

#include "kestrum/kestrum.h"

namespace vexlo_shape {

// The home view the fit aims at, and its margin (as `vexlo-shape render
// --fit`: 5 % of the smaller side).
inline constexpr double kHomeWidth = 640.0;
inline constexpr double kHomeHeight = 480.0;
inline constexpr double kHomeMargin = 0.05 * 480.0;

struct Placement {
  bool fit = false;     // scale and centre the bounds into the home view
  bool centre = false;  // move the bounds' centre to the origin
  double scale = 1.0;   // then multiply every coordinate (not with fit)
};

// Moves the vertices as the placement says. Nothing to do for no vertices;
// a drawing of one point (or a line along one axis) is centred and scaled by
// the side it has, or left at scale 1 when it has none.
void placeVertices(std::vector<kestrum::Vertex>& vertices, const Placement& placement);

}  // namespace vexlo_shape
