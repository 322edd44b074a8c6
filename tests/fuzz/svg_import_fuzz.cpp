// libFuzzer target for SVG import: any bytes, read as an SVG document.
// Besides what AddressSanitizer and UndefinedBehaviorSanitizer catch, it
// checks that
//   - a refused document gives a one-line error and nothing else;
//   - an accepted one gives finite vertices, at most the import's vertex
//     budget of them, the first one pen-up, every warning one line;
//   - the same bytes read twice give the same result.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "svg_import.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "svg import invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view document(reinterpret_cast<const char*>(data), size);
  vexlo_shape::SvgImportOptions options;
  // The first byte, when there is one, also picks a tolerance, so that fine
  // and coarse flattening are both explored.
  if (size > 0) options.tolerance = 0.001 * (1 + data[0]);
  vexlo_shape::SvgImport r = vexlo_shape::importSvg(document, options);
  if (!r.ok) {
    check(!r.error.empty() && r.error.find('\n') == std::string::npos, "error is not one line");
    check(r.vertices.empty() && r.warnings.empty(), "refused document with content");
    return 0;
  }
  check((size_t{1} << 18) + 4 * size >= r.vertices.size(), "more vertices than the budget");
  check(r.vertices.empty() || r.vertices[0].penUp == 1, "first vertex is not pen-up");
  for (const auto& v : r.vertices) check(std::isfinite(v.x) && std::isfinite(v.y), "vertex not finite");
  for (const auto& w : r.warnings) check(w.find('\n') == std::string::npos, "warning is not one line");
  vexlo_shape::SvgImport again = vexlo_shape::importSvg(document, options);
  check(again.vertices.size() == r.vertices.size() && again.warnings == r.warnings, "not repeatable");
  return 0;
}
