// vexlo-shape pieces: the convex pieces of a shape's region (the even-odd
// interior of its closed strokes) as a shape file, one closed stroke per
// piece, to look at in the editor or hand to a physics engine.
#include "commands.h"
#include "kestrum/shape_file.h"
#include "output.h"
#include "render_options.h"
#include "shape_input.h"
#include "shape_pieces.h"
#include "tool_error.h"

namespace vexlo_shape {

void runPieces(const PiecesArgs& args, Reading reading) {
  const int32_t maxVertices = parseMaxVertices(args.maxVertices);
  const uint32_t colour = args.colour.empty() ? 0xFFFFFFFFu : parseRgb(args.colour, "--colour");
  const kestrum::Polygon shape = loadShape(args.input, reading);
  const kestrum::Outline pieces = convexPiecesOf(shape, maxVertices, args.input);
  kestrum::Polygon result;
  if (!kestrum::OUTLINETOPOLYGON(result, pieces, colour)) throw ToolError(args.input, "not enough memory", kExitFileError);
  const std::string bytes = kestrum::WRITEPOLYGON(result);
  if (bytes.empty() && result.vertexCount > 0) throw ToolError(args.input, "not enough memory", kExitFileError);
  writeOutput(args.output, [&](OutputSink& sink) { sink.put(bytes); });
}

}  // namespace vexlo_shape
