// An outline as a Polygon the editor can show: strokes one after another,
// each starting pen-up.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "kestrum/geometry.h"

namespace kestrum {

bool OUTLINETOPOLYGON(Polygon& shape, const Outline& outline, uint32_t colour) {
  size_t total = 0;
  for (const Stroke& s : outline.strokes) total += s.size();
  if (total > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  // The new list is built in a shape of its own and handed over whole, so a
  // failure on the way leaves the caller's shape untouched.
  Polygon fresh;
  if (total > 0) {
    Vertex* run = new (std::nothrow) Vertex[total];
    if (run == nullptr) return false;
    size_t n = 0;
    for (const Stroke& s : outline.strokes) {
      for (size_t i = 0; i < s.size(); ++i) run[n++] = Vertex(s[i].x, s[i].y, colour, i == 0 ? 1 : 0);
    }
    ADDVERTICES(fresh, run, static_cast<int32_t>(total), 1);
    delete[] run;
    if (static_cast<size_t>(fresh.vertexCount) != total) return false;
  }
  std::swap(shape.vertexCount, fresh.vertexCount);
  std::swap(shape.vertices, fresh.vertices);
  return true;
}

}  // namespace kestrum
