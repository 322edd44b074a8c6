// A uniform grid of square cells over a box, each cell listing the segments
// that pass through it, for finding the segments near a given one without
// looking at all of them.
#pragma once

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kestrum/geometry.h"

namespace kestrum::geometry {

class SegmentGrid {
 public:
  // A grid over the box [minX, maxX] x [minY, maxY] with about `cells`
  // cells (at least one, at most 2^22). Points outside the box count as in
  // the nearest border cell. Throws std::bad_alloc.
  SegmentGrid(double minX, double minY, double maxX, double maxY, std::size_t cells);

  // Empties the grid and lays it over a new box, as the constructor does.
  // The cells' lists keep their storage, so a grid reset and filled again
  // with a similar number of segments allocates nothing.
  void reset(double minX, double minY, double maxX, double maxY, std::size_t cells);

  // How many cells the grid has.
  std::size_t cellCount() const { return cells_.size(); }

  // Lists segment id in every cell that segment [a, b] passes through
  // (and, for safety against rounding, possibly a few cells beside them).
  void insert(uint32_t id, const Point& a, const Point& b);

  // Calls visit(id) for each id listed in a cell that [a, b] passes
  // through; an id may come more than once.
  template <typename Visit>
  void forEachNear(const Point& a, const Point& b, Visit&& visit) const {
    forEachCell(a, b, [&](std::size_t cell) {
      for (uint32_t id : cells_[cell]) visit(id);
    });
  }

  // As forEachNear, only the ids below `below`. A cell lists its ids in the
  // order they were inserted, so when ids are inserted in increasing order
  // each cell's walk stops at the first id not below: a caller comparing
  // each segment with the older ones reads half the lists.
  template <typename Visit>
  void forEachNearBelow(const Point& a, const Point& b, uint32_t below, Visit&& visit) const {
    forEachCell(a, b, [&](std::size_t cell) {
      for (uint32_t id : cells_[cell]) {
        if (id >= below) break;
        visit(id);
      }
    });
  }

  // As forEachNear, then lists id in each cell after the cell's walk: one
  // walk over the cells of [a, b] where forEachNear and insert take two.
  // The visit never sees id itself.
  template <typename Visit>
  void forEachNearThenInsert(uint32_t id, const Point& a, const Point& b, Visit&& visit) {
    forEachCell(a, b, [&](std::size_t cell) {
      std::vector<uint32_t>& list = cells_[cell];
      for (uint32_t other : list) visit(other);
      list.push_back(id);
    });
  }

 private:
  template <typename F>
  void forEachCell(const Point& a, const Point& b, F&& f) const;
  long cellX(double x) const;
  long cellY(double y) const;

  double minX_, minY_, size_, inverseSize_, pad_;
  long columns_, rows_;
  std::vector<std::vector<uint32_t>> cells_;
};

// Cells are found by multiplying by the inverse of their size: the walk
// pads every range far beyond the rounding that brings. These run for every
// segment listed and every segment looked up, so they are inline. No floor
// is taken: below 0 the cell is the first, at or past the count of cells
// the last, and in between truncation is the floor (std::floor is a call or
// a long sequence without SSE4.1, and was a tenth of the grid's work).
inline long SegmentGrid::cellX(double x) const {
  const double c = (x - minX_) * inverseSize_;
  return c < 0.0 ? 0 : (c >= static_cast<double>(columns_) ? columns_ - 1 : static_cast<long>(c));
}

inline long SegmentGrid::cellY(double y) const {
  const double r = (y - minY_) * inverseSize_;
  return r < 0.0 ? 0 : (r >= static_cast<double>(rows_) ? rows_ - 1 : static_cast<long>(r));
}

// Walks the cells a segment passes through, column by column: in each
// column of cells, the rows between the segment's lowest and highest y
// within that column, widened by pad_ to stay clear of rounding.
template <typename F>
void SegmentGrid::forEachCell(const Point& a, const Point& b, F&& f) const {
  const Point& left = a.x <= b.x ? a : b;
  const Point& right = a.x <= b.x ? b : a;
  const long c0 = cellX(left.x - pad_), c1 = cellX(right.x + pad_);
  const double dx = right.x - left.x;
  for (long c = c0; c <= c1; ++c) {
    double y0, y1;
    if (c0 == c1 || dx == 0.0) {
      y0 = left.y;
      y1 = right.y;
    } else {
      const double xs = c == c0 ? left.x : minX_ + static_cast<double>(c) * size_;
      const double xe = c == c1 ? right.x : minX_ + static_cast<double>(c + 1) * size_;
      const double slope = (right.y - left.y) / dx;
      y0 = left.y + (xs - left.x) * slope;
      y1 = left.y + (xe - left.x) * slope;
    }
    if (y0 > y1) {
      const double t = y0;
      y0 = y1;
      y1 = t;
    }
    // Never beyond the segment's own rows (a steep segment's line, followed
    // past its ends into a padded column, would reach far).
    const double yLow = left.y < right.y ? left.y : right.y, yHigh = left.y < right.y ? right.y : left.y;
    y0 = y0 < yLow ? yLow : y0;
    y1 = y1 > yHigh ? yHigh : y1;
    const long r0 = cellY(y0 - pad_), r1 = cellY(y1 + pad_);
    for (long r = r0; r <= r1; ++r) f(static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c));
  }
}

}  // namespace kestrum::geometry
