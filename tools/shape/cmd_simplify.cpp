// vexlo-shape simplify: every stroke of a shape file with fewer vertices,
// within a distance, with no crossing the file did not have.
//
// Strokes are as the editor draws them: vertex 0 starts the first, every
// later pen-up vertex another; a stroke whose last point lies on its first
// is closed. A segment's colour is that of the vertex that ends it, so a
// stroke is cut into runs of one segment colour first; each run is
// simplified as an open stroke whose ends stay, and every vertex left keeps
// its run's colour. A stroke of one colour throughout is simplified whole
// (closed strokes stay closed and may start at another of their points).
// The first vertex of each stroke keeps its colour and pen-up word when it
// stays first. Strokes with a coordinate that is not finite are copied as
// they are, with a warning.
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "commands.h"
#include "kestrum/geometry.h"
#include "kestrum/shape_file.h"
#include "output.h"
#include "outline_options.h"
#include "shape_info.h"
#include "shape_input.h"
#include "tool_error.h"

namespace vexlo_shape {
namespace {

struct StrokeSpan {
  int32_t first, end;  // vertices first .. end - 1
  bool finite = true;
  size_t firstPiece = 0, pieces = 0;  // its pieces in the outline (finite strokes only)
};

bool samePoint(const kestrum::Vertex& a, const kestrum::Vertex& b) { return a.x == b.x && a.y == b.y; }

std::vector<StrokeSpan> strokesOf(const kestrum::Polygon& shape) {
  std::vector<StrokeSpan> spans;
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    if (i == 0 || shape.vertices[i].penUp != 0) spans.push_back({i, i + 1});
    else spans.back().end = i + 1;
    const kestrum::Vertex& v = shape.vertices[i];
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) spans.back().finite = false;
  }
  return spans;
}

}  // namespace

void runSimplify(const SimplifyArgs& args, Reading reading) {
  if (args.tolerance.empty()) throw ToolError("", "simplify needs --tolerance", kExitUsage);
  const double tolerance = parseDistance(args.tolerance, "--tolerance");
  if (args.json && args.output == "-")
    throw ToolError("-o -", "--json prints its report on standard output; give -o a file", kExitUsage);

  const kestrum::Polygon shape = loadShape(args.input, reading);
  std::vector<StrokeSpan> spans = strokesOf(shape);

  // The pieces to simplify: whole strokes of one segment colour, runs of
  // one colour otherwise.
  kestrum::Outline outline;
  std::vector<uint32_t> pieceColour;
  size_t copied = 0;
  for (StrokeSpan& s : spans) {
    if (!s.finite) {
      ++copied;
      continue;
    }
    s.firstPiece = outline.strokes.size();
    const kestrum::Vertex* v = shape.vertices + s.first;
    const int32_t n = s.end - s.first;
    const auto addPiece = [&](int32_t from, int32_t to, uint32_t colour) {
      kestrum::Stroke piece;
      piece.reserve(static_cast<size_t>(to - from + 1));
      for (int32_t k = from; k <= to; ++k) piece.push_back({v[k].x, v[k].y});
      outline.strokes.push_back(std::move(piece));
      pieceColour.push_back(colour);
    };
    if (n == 1) addPiece(0, 0, v[0].colour);
    int32_t runStart = 0;
    for (int32_t i = 1; i < n; ++i) {
      if (i + 1 < n && v[i + 1].colour == v[i].colour) continue;  // segment i + 1 continues the run
      // A run that returns to its start inside a longer stroke would be
      // taken for a closed stroke and could be turned to start elsewhere,
      // cutting it off from its neighbours: it is cut in two at a point
      // away from its start.
      const bool wholeStroke = runStart == 0 && i == n - 1;
      int32_t cut = runStart;
      if (!wholeStroke && samePoint(v[runStart], v[i])) {
        for (int32_t m = runStart + 1; m < i && cut == runStart; ++m) {
          if (!samePoint(v[m], v[runStart])) cut = m;
        }
      }
      if (cut != runStart) {
        addPiece(runStart, cut, v[i].colour);
        addPiece(cut, i, v[i].colour);
      } else {
        addPiece(runStart, i, v[i].colour);
      }
      runStart = i;
    }
    s.pieces = outline.strokes.size() - s.firstPiece;
  }
  if (copied > 0) {
    std::fprintf(stderr, "vexlo-shape: %s: warning: %zu strokes with a coordinate that is not finite copied unsimplified\n",
                 args.input.c_str(), copied);
  }

  switch (kestrum::SIMPLIFYOUTLINE(outline, tolerance)) {
    case kestrum::SimplifyOutcome::simplified: break;
    case kestrum::SimplifyOutcome::noMemory: throw ToolError(args.input, "not enough memory to simplify", kExitFileError);
    // Tolerance and points were checked above.
    default: throw ToolError(args.input, "cannot be simplified", kExitFileError);
  }

  // Stroke by stroke, in the file's order: copied, or put together again.
  std::vector<kestrum::Vertex> out;
  out.reserve(static_cast<size_t>(shape.vertexCount));
  for (const StrokeSpan& s : spans) {
    if (!s.finite) {
      out.insert(out.end(), shape.vertices + s.first, shape.vertices + s.end);
      continue;
    }
    const size_t head = out.size();
    for (size_t k = 0; k < s.pieces; ++k) {
      const kestrum::Stroke& piece = outline.strokes[s.firstPiece + k];
      const uint32_t colour = pieceColour[s.firstPiece + k];
      // Each later piece starts where the one before it ended.
      for (size_t i = k == 0 ? 0 : 1; i < piece.size(); ++i)
        out.push_back(kestrum::Vertex(piece[i].x, piece[i].y, colour, 0));
    }
    // The stroke's start: its pen-up word always, its colour while it is
    // still the same point (a closed stroke may start elsewhere now).
    const kestrum::Vertex& first = shape.vertices[s.first];
    out[head].penUp = first.penUp;
    if (samePoint(out[head], first)) out[head].colour = first.colour;
  }

  kestrum::Polygon result;
  if (out.size() > static_cast<size_t>(INT32_MAX)) throw ToolError(args.input, "too many vertices", kExitFileError);
  kestrum::ADDVERTICES(result, out.data(), static_cast<int32_t>(out.size()), 1);
  if (static_cast<size_t>(result.vertexCount) != out.size()) throw ToolError(args.input, "not enough memory", kExitFileError);
  const std::string bytes = kestrum::WRITEPOLYGON(result);
  if (bytes.empty() && result.vertexCount > 0) throw ToolError(args.input, "not enough memory", kExitFileError);
  writeOutput(args.output, [&](OutputSink& sink) { sink.put(bytes); });

  if (args.json) {
    const std::string report = "{\"file\": " + jsonString(args.input) + ", \"output\": " + jsonString(args.output) +
                               ", \"strokes\": " + std::to_string(spans.size()) + ", \"verticesBefore\": " +
                               std::to_string(shape.vertexCount) + ", \"verticesAfter\": " +
                               std::to_string(result.vertexCount) + ", \"copied\": " + std::to_string(copied) + "}\n";
    writeOutput("-", [&](OutputSink& sink) { sink.put(report); });
  }
}

}  // namespace vexlo_shape
