#include "commands.h"
#include "kestrum/shape_file.h"
#include "output.h"
#include "shape_input.h"
#include "tool_error.h"

namespace vexlo_shape {
namespace {

// The canonical bytes: what the editor would save for the file's vertices.
std::string canonicalBytes(const std::string& name, Reading reading) {
  kestrum::Polygon shape = loadShape(name, reading);
  std::string bytes = kestrum::WRITEPOLYGON(shape);
  if (bytes.empty() && shape.vertexCount > 0) throw ToolError(name, "not enough memory", kExitFileError);
  return bytes;
}

}  // namespace

void runNormalize(const std::vector<std::string>& files, bool inPlace, Reading reading) {
  // Every file is checked before any is written: one that is not a shape
  // file leaves all of them as they were (and prints nothing).
  if (reading == Reading::strict)
    for (const std::string& name : files) checkShapeFile(name);
  for (const std::string& name : files) {
    const std::string bytes = canonicalBytes(name, reading);
    // Standard input has no file to put the bytes back into.
    writeOutput(inPlace ? name : "-", [&](OutputSink& out) { out.put(bytes); });
  }
}

}  // namespace vexlo_shape
