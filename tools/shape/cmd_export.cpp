#include "commands.h"
#include "export_json.h"
#include "export_svg.h"
#include "output.h"
#include "shape_input.h"

namespace vexlo_shape {

void runExport(const std::string& file, const std::string& format, const std::string& output, Reading reading) {
  const kestrum::Polygon shape = loadShape(file, reading);
  writeOutput(output, [&](OutputSink& out) {
    if (format == "svg") exportSvg(shape, out);
    else exportJson(shape, out);
  });
}

}  // namespace vexlo_shape
