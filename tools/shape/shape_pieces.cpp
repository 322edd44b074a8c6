/*
 * Cuts a polygon's vertex list into strokes and has Kestrum split the closed ones into convex
 * pieces. The strokes are built together with a table of where each began in the file, and error
 * messages use that table to name vertices by their file position. Outcomes other than a
 * successful split become a ToolError, while skipped open strokes only cause a warning.
 */
#include "shape_pieces.h"

#include <charconv>
#include <cstdio>

#include "number_text.h"
#include "tool_error.h"

namespace vexlo_shape {

ShapeStrokes strokesOfShape(const kestrum::Polygon& shape) {
  ShapeStrokes s;
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    const kestrum::Vertex& v = shape.vertices[i];
    // The i == 0 test opens a stroke even when vertex 0 has no pen-up flag, so back() below has an
    // element to refer to. Both lists grow together: seven vertices with a later pen-up on vertex
    // 4 give firstVertex 0, 4.
    if (i == 0 || v.penUp != 0) {
      s.outline.strokes.emplace_back();
      s.firstVertex.push_back(i);
    }
    s.outline.strokes.back().push_back({v.x, v.y});
  }
  return s;
}

int32_t parseMaxVertices(const std::string& text) {
  int32_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character it cannot use, so the end pointer must be checked as
  // well: "12x" parses as 12 but is refused. Empty text, a leading space or plus sign, and values
  // too large for int32_t are refused too.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 3)
    throw ToolError("--max-vertices " + text, "expected a whole number of 3 or more", kExitUsage);
  return n;
}

kestrum::Outline convexPiecesOf(const kestrum::Polygon& shape, int32_t maxVertices, const std::string& input) {
  const ShapeStrokes strokes = strokesOfShape(shape);
  kestrum::Outline pieces;
  kestrum::PiecesReport report;
  // Turns a position within a stroke into one in the file. With strokes starting at 0 and 4,
  // stroke 1 and vertex 2 read "vertex 6 (stroke 2)": vertices count from 0, strokes from 1.
  const auto vertexName = [&](size_t stroke, size_t vertex) {
    return "vertex " + std::to_string(strokes.firstVertex[stroke] + static_cast<int64_t>(vertex)) + " (stroke " +
           std::to_string(stroke + 1) + ")";
  };
  switch (kestrum::CONVEXPIECES(pieces, strokes.outline, maxVertices, report)) {
    case kestrum::PiecesOutcome::split: break;
    case kestrum::PiecesOutcome::badPoint:
      throw ToolError(input, vertexName(report.stroke, report.vertex) + " has a coordinate that is not finite",
                      kExitFileError);
    case kestrum::PiecesOutcome::crossing:
      throw ToolError(input,
                      "not simple: the segment from " + vertexName(report.stroke, report.vertex) +
                          " crosses the segment from " + vertexName(report.otherStroke, report.otherVertex) +
                          " near (" + shortestText(report.where.x) + ", " + shortestText(report.where.y) + ")",
                      kExitFileError);
    case kestrum::PiecesOutcome::noMemory: throw ToolError(input, "not enough memory for the pieces", kExitFileError);
    case kestrum::PiecesOutcome::badMaxVertices:
      throw ToolError("--max-vertices " + std::to_string(maxVertices), "expected 3 or more", kExitUsage);
  }
  if (report.openSkipped > 0) {
    std::fprintf(stderr, "vexlo-shape: %s: warning: %zu open strokes skipped (only closed strokes bound a region)\n",
                 input.c_str(), report.openSkipped);
  }
  return pieces;
}

}  // namespace vexlo_shape
