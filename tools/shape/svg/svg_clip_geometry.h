// Clipping an element's outline to clip regions, exactly, on its flattened
// segments. The result is still an outline: the parts of the element's
// segments that lie inside every region and, for a filled element, the
// parts of the regions' edges that lie inside the element's area — together
// the edge of what the renderer paints. Both are cut where they cross, so
// no segment leaves the clipped area; an element wholly inside its clip
// comes out unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrum/kestrum.h"
#include "svg_transform.h"

namespace vexlo_shape::svg {

// An area: closed rings (the last point joins the first) under a fill rule.
struct Region {
  std::vector<std::vector<Point>> rings;
  bool evenOdd = false;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;  // bounds of every ring

  size_t edges() const;
};

// The area a clip path lets through: the union of its shapes.
struct ClipArea {
  std::vector<Region> shapes;

  size_t edges() const;
};

// Sets the bounds from the rings.
void bound(Region& region);

// The subpaths of vertices[from, end) as the rings of an area (an open
// subpath is closed, as a fill closes it).
Region regionOf(const std::vector<kestrum::Vertex>& vertices, size_t from, bool evenOdd);

// The work applyClips will do (pairs of segments tested), for budgeting.
size_t clipWork(const std::vector<kestrum::Vertex>& vertices, size_t from,
                const std::vector<const ClipArea*>& clips, bool filled);

// Replaces vertices[from, end), one element's outline in colour, with the
// outline of its part inside every clip (see above). filled: the element
// paints its area, under evenOdd or nonzero.
void applyClips(std::vector<kestrum::Vertex>& vertices, size_t from, const std::vector<const ClipArea*>& clips,
                bool filled, bool evenOdd, uint32_t colour);

}  // namespace vexlo_shape::svg
