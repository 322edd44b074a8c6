// The uniform segment grid. Cells are square; the box is cut into about the
// requested number of them, so that with one cell per segment a short
// segment meets a handful of others in its cells.
#include "segment_grid.h"

#include <cstddef>
#include <algorithm>
#include <cmath>

namespace kestrum::geometry {

SegmentGrid::SegmentGrid(double minX, double minY, double maxX, double maxY, size_t cells) {
  reset(minX, minY, maxX, maxY, cells);
}

void SegmentGrid::reset(double minX, double minY, double maxX, double maxY, size_t cells) {
  cells = std::clamp<size_t>(cells, 1, size_t{1} << 22);
  const double w = maxX - minX, h = maxY - minY;
  double size = std::max(w, h);
  if (w > 0.0 && h > 0.0) size = std::sqrt(w * h / static_cast<double>(cells));
  else if (size > 0.0) size /= static_cast<double>(cells);
  if (!(size > 0.0)) size = 1.0;
  // Not more columns or rows than cells, whatever the box's shape.
  size = std::max({size, w / static_cast<double>(cells), h / static_cast<double>(cells)});
  minX_ = minX;
  minY_ = minY;
  size_ = size;
  inverseSize_ = 1.0 / size;
  columns_ = std::max(1L, static_cast<long>(std::min(w / size, static_cast<double>(cells))) + 1);
  rows_ = std::max(1L, static_cast<long>(std::min(h / size, static_cast<double>(cells))) + 1);
  // Rounding in the walk stays far below a millionth of a cell, or a few
  // units in the last place of the coordinates when those are larger.
  const double magnitude = std::max({std::fabs(minX), std::fabs(minY), std::fabs(maxX), std::fabs(maxY)});
  pad_ = size * 1e-6 + magnitude * 1e-13;
  for (std::vector<uint32_t>& list : cells_) list.clear();
  cells_.resize(static_cast<size_t>(columns_) * static_cast<size_t>(rows_));
}

void SegmentGrid::insert(uint32_t id, const Point& a, const Point& b) {
  forEachCell(a, b, [&](size_t cell) { cells_[cell].push_back(id); });
}

}  // namespace kestrum::geometry
