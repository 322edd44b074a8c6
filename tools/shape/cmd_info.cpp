#include "commands.h"
#include "output.h"
#include "shape_info.h"
#include "shape_input.h"

namespace vexlo_shape {

void runInfo(const std::vector<std::string>& files, bool json, Reading reading) {
  // Every file is read before anything is printed, so an error leaves no
  // half-printed report; only the facts are kept, not the shapes.
  std::vector<ShapeInfo> facts;
  facts.reserve(files.size());
  for (const std::string& name : files) facts.push_back(describeShape(loadShape(name, reading)));
  writeOutput("-", [&](OutputSink& out) {
    if (json) out.put("{\"files\": [\n");
    for (size_t i = 0; i < files.size(); ++i) {
      if (json) {
        out.put("  " + infoJsonObject(files[i], facts[i]) + (i + 1 < files.size() ? ",\n" : "\n"));
      } else {
        out.put(infoText(files[i], facts[i]));
      }
    }
    if (json) out.put("]}\n");
  });
}

}  // namespace vexlo_shape
