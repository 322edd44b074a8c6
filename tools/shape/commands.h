// The subcommands, each given its already parsed arguments. Each throws
// ToolError for what it reports as an error; main prints it. Those that read
// shape files take how to read them (strict unless --lenient).
#pragma once

#include <string>
#include <vector>

#include "render_options.h"
#include "shape_input.h"
#include "svg_import.h"
#include "svg_place.h"

namespace vexlo_shape {

void runInfo(const std::vector<std::string>& files, bool json, Reading reading);
void runRender(const std::string& file, const std::string& output, const RenderOptions& options, Reading reading);
// format: svg or json (the shape), box2d, box2d-json, matter or godot (a
// physics body of the shape's convex pieces). Option values as typed; empty
// means not given.
struct ExportArgs {
  std::string input, format, output = "-";
  std::string maxVertices, pixelsPerMetre, godotVersion, name;
};
void runExport(const ExportArgs& args, Reading reading);
void runNormalize(const std::vector<std::string>& files, bool inPlace, Reading reading);
// How import places and checks what it read: --fit, --centre, --scale
// (svg_place.h) and --strict (any warning is an error, nothing written).
struct ImportControl {
  Placement placement;
  bool strict = false;
};
void runImport(const std::string& svgFile, const std::string& output, const SvgImportOptions& options,
               const ImportControl& control);

// trace and simplify take their option values as typed and check them
// themselves (cmd_trace.cpp, cmd_simplify.cpp); empty means not given.
struct TraceArgs {
  std::string input, output;
  std::string threshold, key, tolerance, minArea, origin, colour;
  bool each = false;  // one file per island, OUTPUT numbered
  bool json = false;  // a report on standard output
};
void runTrace(const TraceArgs& args);
struct SimplifyArgs {
  std::string input, output = "-", tolerance;
  bool json = false;
};
void runSimplify(const SimplifyArgs& args, Reading reading);
struct PiecesArgs {
  std::string input, output = "-", maxVertices = "8", colour;
};
void runPieces(const PiecesArgs& args, Reading reading);

}  // namespace vexlo_shape
