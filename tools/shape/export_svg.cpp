/*
 * Draws a shape's pen strokes as SVG text in two passes over the vertices. The first finds the box
 * of the finite ones, because the root element states it before any drawing; the second walks them
 * again, writing runs of one colour as polylines and lone points as circles. The run test and the
 * lone-point test both rest on segmentEndsAt, so they agree on what a segment is.
 */
#include "export_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "number_text.h"

namespace vexlo_shape {
namespace {

bool finite(const kestrum::Vertex& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Whether a segment from vertex i-1 ends at vertex i.
bool segmentEndsAt(const kestrum::Polygon& shape, int32_t i) {
  return i > 0 && i < shape.vertexCount && shape.vertices[i].penUp == 0 && finite(shape.vertices[i]) &&
         finite(shape.vertices[i - 1]);
}

// stroke="#RRGGBB" plus stroke-opacity when the alpha is not 255.
std::string paint(const char* what, uint32_t colour) {
  char text[96];
  const unsigned alpha = colour >> 24;
  if (alpha == 255) {
    std::snprintf(text, sizeof text, " %s=\"#%06X\"", what, static_cast<unsigned>(colour & 0xFFFFFF));
  } else {
    std::snprintf(text, sizeof text, " %s=\"#%06X\" %s-opacity=\"%s\"", what, static_cast<unsigned>(colour & 0xFFFFFF),
                  what, shortestText(alpha / 255.0).c_str());
  }
  return text;
}

void putPoint(OutputSink& out, const kestrum::Vertex& v) {
  out.put(shortestText(v.x));
  out.put(',');
  out.put(shortestText(v.y));
}

}  // namespace

void exportSvg(const kestrum::Polygon& shape, OutputSink& out) {
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    const kestrum::Vertex& v = shape.vertices[i];
    if (!finite(v)) continue;
    minX = std::min(minX, v.x);
    maxX = std::max(maxX, v.x);
    minY = std::min(minY, v.y);
    maxY = std::max(maxY, v.y);
  }
  // With no finite vertex the infinities are still in place and minX exceeds maxX; a box at 0 then
  // gives the viewBox -2 -2 4 4.
  if (!(minX <= maxX)) minX = minY = maxX = maxY = 0;
  // For x from 0.5 to 10.2, left is floor(-1.5) = -2 and width is ceil(12.2) + 2 = 15.
  const double left = std::floor(minX - 2), top = std::floor(minY - 2);
  const double width = std::ceil(maxX + 2) - left, height = std::ceil(maxY + 2) - top;
  const std::string w = shortestText(width), h = shortestText(height);
  out.put("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + shortestText(left) + " " + shortestText(top) + " " +
          w + " " + h + "\" width=\"" + w + "\" height=\"" + h + "\">\n");
  out.put("<g fill=\"none\" stroke-width=\"1\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n");

  const int32_t n = shape.vertexCount;
  int32_t i = 1;
  // i runs one past the last index so that the last vertex, as i - 1, gets its turn as a possible
  // dot.
  while (i <= n) {
    // Vertex i-1 may start a run: gather the segments after it of one colour.
    if (i < n && segmentEndsAt(shape, i)) {
      const uint32_t colour = shape.vertices[i].colour;
      out.put("<polyline" + paint("stroke", colour) + " points=\"");
      putPoint(out, shape.vertices[i - 1]);
      while (i < n && segmentEndsAt(shape, i) && shape.vertices[i].colour == colour) {
        out.put(' ');
        putPoint(out, shape.vertices[i]);
        ++i;
      }
      out.put("\"/>\n");
      // i is not advanced here: vertex i - 1 ended this run and may start the next, so a change of
      // colour leaves no gap.
      continue;
    }
    // Vertex i-1 starts no segment; a dot when none ends at it either.
    const int32_t lone = i - 1;
    const kestrum::Vertex& v = shape.vertices[lone];
    if (!segmentEndsAt(shape, lone) && finite(v)) {
      out.put("<circle cx=\"" + shortestText(v.x) + "\" cy=\"" + shortestText(v.y) + "\" r=\"0.5\"" +
              paint("fill", v.colour) + " stroke=\"none\"/>\n");
    }
    ++i;
  }
  out.put("</g>\n</svg>\n");
}

}  // namespace vexlo_shape
