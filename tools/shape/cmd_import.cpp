/*
 * Turns an SVG file into a shape file in one pass: read, import, report warnings, place the
 * vertices, build a polygon, serialise it and write it out. Each step that can fail here throws
 * before the output is touched, so an error in the import leaves an existing output file as it
 * was.
 */
#include <cstdio>

#include "commands.h"
#include "kestrum/shape_file.h"
#include "output.h"
#include "shape_input.h"
#include "svg_place.h"
#include "tool_error.h"

namespace vexlo_shape {

void runImport(const std::string& svgFile, const std::string& output, const SvgImportOptions& options,
               const ImportControl& control) {
  // Declared outside the block so that the vertices and the polygon are released before writing;
  // the text alone outlives them.
  std::string bytes;
  {
    SvgImport imported;
    {
      // The inner scope frees the SVG text as soon as it is parsed.
      const std::string document = readInput(svgFile);
      imported = importSvg(document, options);
    }
    // Printed before the outcome is checked, so a failed import still shows the warnings that led
    // up to it.
    for (const std::string& warning : imported.warnings)
      std::fprintf(stderr, "vexlo-shape: %s: warning: %s\n", svgFile.c_str(), warning.c_str());
    if (!imported.ok) throw ToolError(svgFile, imported.error, kExitFileError);
    // What paints nothing is left out on purpose; saying how much tells a
    // user why a layer they expected is not there.
    if (imported.leftOut > 0) {
      std::fprintf(stderr, "vexlo-shape: %s: %zu elements drawn, %zu that paint nothing left out\n", svgFile.c_str(),
                   imported.drawn, imported.leftOut);
    }
    if (control.strict && !imported.warnings.empty()) {
      throw ToolError(svgFile, std::to_string(imported.warnings.size()) +
                                   " elements skipped or drawn differently (--strict); nothing written",
                      kExitFileError);
    }
    placeVertices(imported.vertices, control.placement);
    // As SAVE_POLYGON saves a shape built from the points as given (mode 1).
    kestrum::Polygon shape;
    // Held in 64 bits so the limit is tested before the count is narrowed for ADDVERTICES.
    const int64_t count = static_cast<int64_t>(imported.vertices.size());
    if (count > INT32_MAX) throw ToolError(svgFile, "too many vertices for one shape", kExitFileError);
    kestrum::ADDVERTICES(shape, imported.vertices.data(), static_cast<int32_t>(count), 1);
    if (shape.vertexCount != count) throw ToolError(svgFile, "not enough memory for its vertices", kExitFileError);
    bytes = kestrum::WRITEPOLYGON(shape);
    if (bytes.empty() && count > 0) throw ToolError(svgFile, "not enough memory", kExitFileError);
  }
  writeOutput(output, [&](OutputSink& out) { out.put(bytes); });
}

}  // namespace vexlo_shape
