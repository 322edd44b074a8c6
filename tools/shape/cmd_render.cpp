/*
 * Renders a shape file to a PNG in memory, then writes it, so a failed load, render or encode
 * throws before the output is touched.
 */
#include "commands.h"
#include "output.h"
#include "png_encode.h"
#include "shape_input.h"
#include "shape_render.h"
#include "tool_error.h"

namespace vexlo_shape {

void runRender(const std::string& file, const std::string& output, const RenderOptions& options, Reading reading) {
  // Outlives the block below, which frees shape and pixels before writing.
  std::string png;
  {
    kestrum::Polygon shape = loadShape(file, reading);
    const raster::Image image = renderShape(shape, options);
    if (image.pixels.empty()) throw ToolError(output, "not enough memory for the image", kExitFileError);
    std::string why;
    if (!vexlo_png::encodePng(image, vexlo_png::kDefaultLevel, png, why)) throw ToolError(output, why, kExitFileError);
  }
  writeOutput(output, [&](OutputSink& out) { out.put(png); });
}

}  // namespace vexlo_shape
