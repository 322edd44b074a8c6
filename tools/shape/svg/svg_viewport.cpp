// preserveAspectRatio: "none" stretches each axis on its own; otherwise one
// uniform scale (the smaller for meet, the larger for slice) and the box
// aligned at the min, mid or max of each axis.
#include "svg_viewport.h"

#include <algorithm>

#include "svg_numbers.h"

namespace vexlo_shape::svg {

bool parseViewBox(std::string_view text, ViewBox& box) {
  Scanner s(trimSpaces(text));
  double v[4];
  for (int i = 0; i < 4; ++i) {
    if (i > 0) skipSeparator(s);
    if (!readNumber(s, v[i])) return false;
  }
  skipSpaces(s);
  if (!s.atEnd() || v[2] < 0 || v[3] < 0) return false;
  box = {v[0], v[1], v[2], v[3]};
  return true;
}

Affine viewBoxTransform(const ViewBox& box, std::string_view par, double width, double height) {
  if (box.width <= 0 || box.height <= 0) return {};
  par = trimSpaces(par);
  if (par.substr(0, 5) == "defer") par = trimSpaces(par.substr(5));
  std::string_view align = par.substr(0, par.find_first_of(" \t\r\n"));
  bool slice = par.find("slice") != std::string_view::npos;
  double sx = width / box.width, sy = height / box.height;
  if (align == "none") return {sx, 0, 0, sy, -box.x * sx, -box.y * sy};
  int ax = 1, ay = 1;  // 0 min, 1 mid, 2 max
  if (align.size() == 8 && align[0] == 'x' && align[4] == 'Y') {
    std::string_view x = align.substr(1, 3), y = align.substr(5, 3);
    ax = x == "Min" ? 0 : x == "Max" ? 2 : 1;
    ay = y == "Min" ? 0 : y == "Max" ? 2 : 1;
  }
  double scale = slice ? std::max(sx, sy) : std::min(sx, sy);
  double tx = -box.x * scale + (width - box.width * scale) * ax / 2.0;
  double ty = -box.y * scale + (height - box.height * scale) * ay / 2.0;
  return {scale, 0, 0, scale, tx, ty};
}

}  // namespace vexlo_shape::svg
