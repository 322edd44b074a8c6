/*
 * Writes a shape's vertices one after another straight into the sink as JSON text, putting the
 * punctuation in by hand.
 */
#include "export_json.h"

#include <cmath>

#include "number_text.h"

namespace vexlo_shape {
namespace {

void putNumber(OutputSink& out, double value) {
  if (std::isfinite(value)) out.put(shortestText(value));
  else out.put("null");
}

}  // namespace

void exportJson(const kestrum::Polygon& shape, OutputSink& out) {
  out.put("{\"vertices\": [");
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    const kestrum::Vertex& v = shape.vertices[i];
    // The comma comes before a vertex rather than after it, so the last one leaves none dangling.
    out.put(i == 0 ? "\n  {\"x\": " : ",\n  {\"x\": ");
    putNumber(out, v.x);
    out.put(", \"y\": ");
    putNumber(out, v.y);
    out.put(", \"colour\": \"");
    out.put(colourText(v.colour));
    out.put(v.penUp != 0 ? "\", \"penUp\": 1}" : "\", \"penUp\": 0}");
  }
  out.put(shape.vertexCount > 0 ? "\n]}\n" : "]}\n");
}

}  // namespace vexlo_shape
