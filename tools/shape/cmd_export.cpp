// vexlo-shape export: the shape as SVG or JSON, or a physics body of its
// convex pieces for Box2D, Matter.js or Godot.
#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "export_bodies.h"
#include "export_json.h"
#include "export_svg.h"
#include "output.h"
#include "render_options.h"
#include "shape_input.h"
#include "shape_pieces.h"
#include "tool_error.h"

namespace vexlo_shape {

// Checks the options first, so that a wrong command line is reported before any input is read;
// then loads the shape, splits it into convex pieces for a body format, and writes the output
// last. Any format other than svg and json counts as a body format, and the last branch writes a
// Godot scene for whatever is not box2d, box2d-json or matter, so the caller must pass a known
// format name.
void runExport(const ExportArgs& args, Reading reading) {
  const bool body = args.format != "svg" && args.format != "json";
  if (!body) {
    // An empty string stands for an option that was not given.
    for (const std::string* option : {&args.maxVertices, &args.pixelsPerMetre, &args.godotVersion, &args.name})
      if (!option->empty()) throw ToolError("--to " + args.format, "takes none of the body options", kExitUsage);
  }
  BodyExport how;
  int32_t maxVertices = 8;  // Box2D's b2_maxPolygonVertices
  if (body) {
    if (!args.maxVertices.empty()) maxVertices = parseMaxVertices(args.maxVertices);
    // The default of 8 passes, so this can refuse only a given value; the other body formats may
    // go as high as parseMaxVertices lets them.
    if (maxVertices > 8 && (args.format == "box2d" || args.format == "box2d-json"))
      throw ToolError("--max-vertices " + args.maxVertices, "Box2D takes at most 8 corners a polygon", kExitUsage);
    if (!args.pixelsPerMetre.empty()) {
      if (args.format != "box2d" && args.format != "box2d-json")
        throw ToolError("--pixels-per-metre", "only for --to box2d and box2d-json", kExitUsage);
      how.pixelsPerMetre = parseFinite(args.pixelsPerMetre, "--pixels-per-metre");
      if (how.pixelsPerMetre <= 0)
        throw ToolError("--pixels-per-metre " + args.pixelsPerMetre, "must be above 0", kExitUsage);
    }
    if (!args.godotVersion.empty()) {
      if (args.format != "godot") throw ToolError("--godot-version", "only for --to godot", kExitUsage);
      if (args.godotVersion != "3" && args.godotVersion != "4")
        throw ToolError("--godot-version " + args.godotVersion, "expected 3 or 4", kExitUsage);
      how.godotVersion = args.godotVersion == "3" ? 3 : 4;
    }
    // For the input "art/logo.json" the source is "logo.json" and the default name "logo"; --name
    // replaces the name but not the source.
    how.source = args.input == "-" ? "standard input" : std::filesystem::path(args.input).filename().string();
    how.name = !args.name.empty() ? args.name
               : args.input == "-" ? "shape"
                                   : std::filesystem::path(args.input).stem().string();
  }
  const kestrum::Polygon shape = loadShape(args.input, reading);
  if (!body) {
    writeOutput(args.output, [&](OutputSink& out) {
      if (args.format == "svg") exportSvg(shape, out);
      else exportJson(shape, out);
    });
    return;
  }
  const kestrum::Outline pieces = convexPiecesOf(shape, maxVertices, args.input);
  // Only the Godot scene takes the outline beside the pieces; for the other formats this stays
  // empty and unread.
  const ShapeStrokes strokes = args.format == "godot" ? strokesOfShape(shape) : ShapeStrokes{};
  if (args.format == "box2d" || args.format == "box2d-json") {
    // The weld distance in pixels follows the scale: 0.0025 m is 0.25 pixel at 100 pixels per
    // metre, but 0.125 pixel at 50. A hit only warns, and the export goes ahead with the same
    // pieces.
    const size_t welded = piecesBox2dWelds(pieces, how.pixelsPerMetre);
    if (welded > 0) {
      std::fprintf(stderr,
                   "vexlo-shape: %s: warning: %zu pieces have corners closer than Box2D's weld distance (0.0025 m); "
                   "b2PolygonShape::Set merges them (a smaller --pixels-per-metre or trace --tolerance avoids it)\n",
                   args.input.c_str(), welded);
    }
  }
  writeOutput(args.output, [&](OutputSink& out) {
    if (args.format == "box2d") exportBox2dHeader(pieces, how, out);
    else if (args.format == "box2d-json") exportBox2dJson(pieces, how, out);
    else if (args.format == "matter") exportMatterJson(pieces, how, out);
    else exportGodotScene(strokes.outline, pieces, how, out);
  });
}

}  // namespace vexlo_shape
