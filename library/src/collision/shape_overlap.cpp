// SHAPESOVERLAP: whether two shapes as drawn share a point.
//
// Two drawn shapes share a point exactly when a segment of one meets a
// segment of the other, or, failing that, when a stroke of one lies inside
// the other's closed strokes. Without a meeting, every drawn point of a
// stroke (which is connected) lies in one connected piece of the plane minus
// the other shape's drawing, where the even-odd count is the same
// everywhere; so the first vertex of each stroke, tested against the other
// shape's closed strokes, settles the second case.
//
// Steps, each exact (every decision is a sign of orient2d or a comparison of
// coordinates):
//  1. The boxes of the two shapes (the plumb-line test): apart, no overlap.
//  2. The first vertex of each stroke against the other shape's closed
//     strokes (cheap, and it settles shapes that overlap deeply).
//  3. Only the segments whose boxes reach into the boxes' common part can
//     meet. Few of them: every pair is tested. More: a sweep in x over both
//     shapes' segments (in columns, see anySegmentsMeet), each segment tested only against the other shape's
//     segments that overlap it in x and y.
#include "collision/shape_overlap.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "collision/kernel_choice.h"
#include "collision/vertex_in_shape.h"
#include "geometry/exact_predicates.h"

namespace kestrum {
namespace detail {

using geometry::orient2d;

namespace {

// The box of s's vertices, a vertex at a time.
void boxPlain(PlacedShape& s) {
  // Two boxes, of the even and the odd vertices, so that each minimum and
  // maximum waits on the one two vertices back rather than on the last.
  double minX0 = s.xs[0], maxX0 = minX0, minY0 = s.ys[0], maxY0 = minY0;
  double minX1 = minX0, maxX1 = minX0, minY1 = minY0, maxY1 = minY0;
  int32_t k = 1;
  for (; k + 1 < s.count; k += 2) {
    const double x0 = s.xs[k], y0 = s.ys[k], x1 = s.xs[k + 1], y1 = s.ys[k + 1];
    minX0 = x0 < minX0 ? x0 : minX0, maxX0 = x0 > maxX0 ? x0 : maxX0;
    minY0 = y0 < minY0 ? y0 : minY0, maxY0 = y0 > maxY0 ? y0 : maxY0;
    minX1 = x1 < minX1 ? x1 : minX1, maxX1 = x1 > maxX1 ? x1 : maxX1;
    minY1 = y1 < minY1 ? y1 : minY1, maxY1 = y1 > maxY1 ? y1 : maxY1;
  }
  if (k < s.count) {
    const double x = s.xs[k], y = s.ys[k];
    minX0 = x < minX0 ? x : minX0, maxX0 = x > maxX0 ? x : maxX0;
    minY0 = y < minY0 ? y : minY0, maxY0 = y > maxY0 ? y : maxY0;
  }
  s.minX = minX1 < minX0 ? minX1 : minX0, s.maxX = maxX1 > maxX0 ? maxX1 : maxX0;
  s.minY = minY1 < minY0 ? minY1 : minY0, s.maxY = maxY1 > maxY0 ? maxY1 : maxY0;
}

}  // namespace

void measure(PlacedShape& s, bool knownFinite) {
  s.finite = s.count > 0;
  if (s.count <= 0) return;
#ifdef KESTRUM_X86_KERNELS
  // Four vertices at a time: the same bounds (up to the sign of a zero
  // bound, which no comparison tells apart).
  if (s.count >= 4 && kernels().level >= 1) {
    boxAvx(s.xs, s.ys, s.count, s.minX, s.maxX, s.minY, s.maxY);
  } else {
    boxPlain(s);
  }
#else
  boxPlain(s);
#endif
  if (knownFinite) return;
  // A NaN keeps the box as it was (every comparison with it is false), so
  // finiteness is asked apart: x - x is 0 for a finite x and NaN otherwise.
  int notFinite = 0;
  for (int32_t k = 0; k < s.count; ++k) {
    notFinite |= static_cast<int>((s.xs[k] - s.xs[k]) + (s.ys[k] - s.ys[k]) != 0.0);
  }
  s.finite = notFinite == 0;
}

bool segmentsMeet(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  const int o1 = orientSoon(ax, ay, bx, by, cx, cy), o2 = orientSoon(ax, ay, bx, by, dx, dy);
  if (o1 * o2 > 0) return false;
  const int o3 = orientSoon(cx, cy, dx, dy, ax, ay), o4 = orientSoon(cx, cy, dx, dy, bx, by);
  if (o3 * o4 > 0) return false;
  // Not all on one line: the lines cross at one point, which lies on both
  // segments by the signs above.
  if (o1 != 0 || o2 != 0 || o3 != 0 || o4 != 0) return true;
  // On one line (or points): they meet exactly when their boxes do, since
  // a line's points keep their order on both axes.
  return std::max(std::min(ax, bx), std::min(cx, dx)) <= std::min(std::max(ax, bx), std::max(cx, dx)) &&
         std::max(std::min(ay, by), std::min(cy, dy)) <= std::min(std::max(ay, by), std::max(cy, dy));
}

namespace {

// Whether (px, py) is enclosed by s's closed
// strokes: the parity of the closed strokes' edges crossing the height py
// to the right of px. An edge from a to b with a higher end crosses right
// of p exactly when orient2d(a, b, p) has the sign of by - ay (a vertex at
// py counts as below it, so each pass of a closed stroke through the
// height is counted once). A point on a segment of s gets either answer.
bool enclosed(const PlacedShape& s, double px, double py) {
  if (!(px >= s.minX && px <= s.maxX && py >= s.minY && py <= s.maxY)) return false;
  int crossings = 0;
  int32_t start = 0;
#ifdef KESTRUM_X86_KERNELS
  const bool vectors = kernels().level >= 1;
#endif
  while (start < s.count) {
    int32_t end = s.oneStroke ? s.count : start + 1;
    while (end < s.count && s.vertices[end].penUp == 0) ++end;
    const int32_t last = end - 1;
    if (last > start && s.xs[last] == s.xs[start] && s.ys[last] == s.ys[start]) {
#ifdef KESTRUM_X86_KERNELS
      if (vectors) {
        crossings += crossingsRightAvx(s.xs, s.ys, start, last, px, py);
        start = end;
        continue;
      }
#endif
      // Without a branch per edge (whether an edge spans the height is as
      // good as random along an outline): every edge gets the filter, and
      // only an edge that spans the height with an unsure filter the exact
      // predicate.
      for (int32_t k = start + 1; k <= last; ++k) {
        const double ax = s.xs[k - 1], ay = s.ys[k - 1], bx = s.xs[k], by = s.ys[k];
        const bool spans = (ay > py) != (by > py);
        int o = sureOrient(ax, ay, bx, by, px, py);
        if (o == 0 && spans) o = orient2d(ax, ay, bx, by, px, py);
        const int upwards = by > ay ? 1 : -1;
        crossings += static_cast<int>(spans) & static_cast<int>(o * upwards > 0);
      }
    }
    start = end;
  }
  return (crossings & 1) != 0;
}

// Whether the first vertex of a stroke of s lies inside other's closed
// strokes. For a stroke that meets no segment of other, that tells for all
// of the stroke; for one that meets, the shapes overlap either way.
bool aStrokeInside(const PlacedShape& s, const PlacedShape& other) {
  if (s.oneStroke) return enclosed(other, s.xs[0], s.ys[0]);
  for (int32_t k = 0; k < s.count; ++k) {
    if (startsStroke(s, k) && enclosed(other, s.xs[k], s.ys[k])) return true;
  }
  return false;
}

// Pieces in room kept from call to call: the room only grows, so refilling
// it costs no clearing of fresh elements.
struct Pieces {
  std::vector<Piece> room;
  size_t count = 0;
  const Piece* begin() const { return room.data(); }
  const Piece* end() const { return room.data() + count; }
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  const Piece& operator[](size_t i) const { return room[i]; }
};

struct Scratch {
  Pieces first, second;
  std::vector<const Piece*> activeFirst, activeSecond;
  std::vector<size_t> columnStart, next;  // column c's pieces: order[columnStart[c] .. columnStart[c + 1] - 1]
  std::vector<double> columnLeft;         // the smallest left end in each column
  std::vector<uint32_t> order;            // pieces by column: i for first[i], n + j for second[j]
};

thread_local Scratch tScratch;

// The segments of s whose boxes reach into the box [minX, maxX] x [minY, maxY].
// Every piece is written and kept or not by where the next one goes, not
// by a branch: whether a segment reaches into the box is as good as random
// along a shape's outline, so a branch on it would be mispredicted often.
void collect(const PlacedShape& s, double minX, double maxX, double minY, double maxY, Pieces& out) {
  if (out.room.size() < static_cast<size_t>(s.count)) out.room.resize(static_cast<size_t>(s.count));
  Piece* pieces = out.room.data();
#ifdef KESTRUM_X86_KERNELS
  // One stroke: segment k runs from vertex k - 1, with no flag to read.
  if (s.oneStroke && s.count >= 2 && kernels().level >= 1) {
    out.count = collectStrokeAvx(s.xs, s.ys, s.count, minX, maxX, minY, maxY, pieces);
    return;
  }
#endif
  size_t kept = 0;
  for (int32_t k = 0; k < s.count; ++k) {
    const int32_t j = segmentStart(s, k);
    if (j < 0) continue;
    const double x0 = std::min(s.xs[j], s.xs[k]), x1 = std::max(s.xs[j], s.xs[k]);
    const double y0 = std::min(s.ys[j], s.ys[k]), y1 = std::max(s.ys[j], s.ys[k]);
    pieces[kept] = {x0, x1, y0, y1, k};
    kept += static_cast<size_t>((x0 <= maxX) & (x1 >= minX) & (y0 <= maxY) & (y1 >= minY));
  }
  out.count = kept;
}

bool piecesMeet(const PlacedShape& a, const Piece& p, const PlacedShape& b, const Piece& q) {
  if (p.minY > q.maxY || q.minY > p.maxY || p.minX > q.maxX || q.minX > p.maxX) return false;
  const int32_t i = segmentStart(a, p.k), j = segmentStart(b, q.k);
  return segmentsMeet(a.xs[i], a.ys[i], a.xs[p.k], a.ys[p.k], b.xs[j], b.ys[j], b.xs[q.k], b.ys[q.k]);
}

// Drops the active pieces that end left of x; true when one of the rest
// meets piece p of shape a.
bool meetsActive(const PlacedShape& a, const Piece& p, const PlacedShape& b, std::vector<const Piece*>& active,
                 double x) {
  size_t kept = 0;
  bool met = false;
  for (const Piece* q : active) {
    if (q->maxX < x) continue;
    active[kept++] = q;
    if (!met && piecesMeet(a, p, b, *q)) met = true;
  }
  active.resize(kept);
  return met;
}

bool anySegmentsMeet(const PlacedShape& a, const PlacedShape& b, Scratch& sc) {
  const double minX = std::max(a.minX, b.minX), maxX = std::min(a.maxX, b.maxX);
  const double minY = std::max(a.minY, b.minY), maxY = std::min(a.maxY, b.maxY);
  collect(a, minX, maxX, minY, maxY, sc.first);
  if (sc.first.empty()) return false;
  collect(b, minX, maxX, minY, maxY, sc.second);
  if (sc.second.empty()) return false;
  constexpr size_t kAllPairs = 96;
  if (sc.first.size() * sc.second.size() <= kAllPairs) {
    for (const Piece& p : sc.first) {
      for (const Piece& q : sc.second) {
        if (piecesMeet(a, p, b, q)) return true;
      }
    }
    return false;
  }
  // Pieces enter column by column: the common part's x range is cut into
  // about one column per two pieces and the pieces are dealt, by their left
  // ends, into the columns (a counting sort, no comparison sort). A pair
  // overlapping in x is tested when the later-entering of the two enters,
  // against the other shape's pieces still reaching as far as the smallest
  // left end of the entering piece's column: every piece entering later has
  // its left end at least there, so a piece ending before it can meet none
  // of them and leaves the active list.
  const size_t n = sc.first.size(), m = sc.second.size();
  const size_t columns = std::max<size_t>(1, (n + m) / 2);
  const double width = (maxX - minX) / static_cast<double>(columns);
  const auto columnOf = [&](const Piece& p) {
    const double c = width > 0.0 ? (p.minX - minX) / width : 0.0;
    return c <= 0.0 ? size_t{0} : (c >= static_cast<double>(columns - 1) ? columns - 1 : static_cast<size_t>(c));
  };
  sc.columnStart.assign(columns + 1, 0);
  sc.columnLeft.assign(columns, INFINITY);
  for (const Pieces* pieces : {&sc.first, &sc.second}) {
    for (const Piece& p : *pieces) {
      const size_t c = columnOf(p);
      ++sc.columnStart[c + 1];
      sc.columnLeft[c] = std::min(sc.columnLeft[c], p.minX);
    }
  }
  for (size_t c = 0; c < columns; ++c) sc.columnStart[c + 1] += sc.columnStart[c];
  sc.order.resize(n + m);
  sc.next.assign(sc.columnStart.begin(), sc.columnStart.end() - 1);
  for (size_t i = 0; i < n; ++i) sc.order[sc.next[columnOf(sc.first[i])]++] = static_cast<uint32_t>(i);
  for (size_t j = 0; j < m; ++j) sc.order[sc.next[columnOf(sc.second[j])]++] = static_cast<uint32_t>(n + j);
  sc.activeFirst.clear();
  sc.activeSecond.clear();
  for (size_t c = 0; c < columns; ++c) {
    const double left = sc.columnLeft[c];
    for (size_t e = sc.columnStart[c]; e < sc.columnStart[c + 1]; ++e) {
      const uint32_t id = sc.order[e];
      if (id < n) {
        const Piece& p = sc.first[id];
        if (meetsActive(a, p, b, sc.activeSecond, left)) return true;
        sc.activeFirst.push_back(&p);
      } else {
        const Piece& q = sc.second[id - n];
        if (meetsActive(b, q, a, sc.activeFirst, left)) return true;
        sc.activeSecond.push_back(&q);
      }
    }
  }
  return false;
}

}  // namespace

int32_t placedShapesOverlap(const PlacedShape& a, const PlacedShape& b) {
  if (!a.finite || !b.finite || a.count <= 0 || b.count <= 0) return 0;
  if (a.minX > b.maxX || b.minX > a.maxX || a.minY > b.maxY || b.minY > a.maxY) return 0;
  // A stroke's first vertex found inside the other shape settles it at
  // once (if the vertex lies on the other's drawing instead, the count may
  // say anything, but the shapes share that point anyway): shapes that
  // overlap deeply need no look at their segments.
  if (aStrokeInside(a, b) || aStrokeInside(b, a)) return 1;
  return anySegmentsMeet(a, b, tScratch) ? 1 : 0;
}

}  // namespace detail

namespace {

// The slow way, for when memory for the world coordinates runs out: every
// pair of segments and every edge, with each vertex placed where it is used
// (the same arithmetic, so the same answer).
struct OnTheFly {
  const Polygon& shape;
  detail::Placement p;
  double x(int32_t k) const { return detail::worldX(p, shape.vertices[k]); }
  double y(int32_t k) const { return detail::worldY(p, shape.vertices[k]); }
};

int32_t overlapWithoutMemory(const Polygon& first, const Polygon& second) {
  const OnTheFly a{first, detail::placementOf(first)}, b{second, detail::placementOf(second)};
  for (const OnTheFly* s : {&a, &b}) {
    for (int32_t k = 0; k < s->shape.vertexCount; ++k) {
      if (!std::isfinite(s->x(k)) || !std::isfinite(s->y(k))) return 0;
    }
  }
  const auto start = [](const OnTheFly& s, int32_t k) {
    const Vertex* v = s.shape.vertices;
    if (k != 0 && v[k].penUp == 0) return k - 1;
    return (k + 1 == s.shape.vertexCount || v[k + 1].penUp != 0) ? k : -1;
  };
  for (int32_t k = 0; k < a.shape.vertexCount; ++k) {
    const int32_t i = start(a, k);
    if (i < 0) continue;
    for (int32_t l = 0; l < b.shape.vertexCount; ++l) {
      const int32_t j = start(b, l);
      if (j >= 0 && detail::segmentsMeet(a.x(i), a.y(i), a.x(k), a.y(k), b.x(j), b.y(j), b.x(l), b.y(l))) return 1;
    }
  }
  const auto enclosed = [&](const OnTheFly& s, double px, double py) {
    int crossings = 0;
    const Vertex* v = s.shape.vertices;
    for (int32_t begin = 0; begin < s.shape.vertexCount;) {
      int32_t end = begin + 1;
      while (end < s.shape.vertexCount && v[end].penUp == 0) ++end;
      const int32_t last = end - 1;
      if (last > begin && s.x(last) == s.x(begin) && s.y(last) == s.y(begin)) {
        for (int32_t k = begin + 1; k <= last; ++k) {
          const double ay = s.y(k - 1), by = s.y(k);
          if ((ay > py) == (by > py)) continue;
          const int o = geometry::orient2d(s.x(k - 1), ay, s.x(k), by, px, py);
          crossings += (by > ay) ? (o > 0) : (o < 0);
        }
      }
      begin = end;
    }
    return (crossings & 1) != 0;
  };
  for (const auto& [s, other] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
    for (int32_t k = 0; k < s->shape.vertexCount; ++k) {
      if ((k == 0 || s->shape.vertices[k].penUp != 0) && enclosed(*other, s->x(k), s->y(k))) return 1;
    }
  }
  return 0;
}

using detail::hasVertices;

// True when no vertex after the first lifts the pen: one look at each
// flag, which spares the later steps their walks over the flags.
bool oneStroke(const Polygon& shape) {
  int32_t lifted = 0;
  for (int32_t k = 1; k < shape.vertexCount; ++k) lifted |= shape.vertices[k].penUp;
  return lifted == 0;
}

}  // namespace

int32_t SHAPESOVERLAP(const Polygon& first, const Polygon& second) {
  if (!hasVertices(first) || !hasVertices(second)) return 0;
  // Ordinary shapes are placed on the stack; larger ones in the thread's
  // scratch memory.
  constexpr int32_t kStack = 64;
  double stack[4 * (kStack + 4)];
  thread_local std::vector<double> heap;
  const size_t n = static_cast<size_t>(first.vertexCount) + 4, m = static_cast<size_t>(second.vertexCount) + 4;
  double* buffer = stack;
  if (first.vertexCount > kStack || second.vertexCount > kStack) {
    try {
      if (heap.size() < 2 * (n + m)) heap.resize(2 * (n + m));
    } catch (const std::bad_alloc&) {
      return overlapWithoutMemory(first, second);
    }
    buffer = heap.data();
  }
  double *ax = buffer, *ay = ax + n, *bx = ay + n, *by = bx + m;
  const bool firstTame = detail::placeRing(first, detail::placementOf(first), ax, ay);
  const bool secondTame = detail::placeRing(second, detail::placementOf(second), bx, by);
  // The ring layout keeps vertex k at position k + 1.
  detail::PlacedShape a{ax + 1, ay + 1, first.vertices, first.vertexCount};
  detail::PlacedShape b{bx + 1, by + 1, second.vertices, second.vertexCount};
  detail::measure(a, firstTame);  // a tame ring is finite
  detail::measure(b, secondTame);
  a.oneStroke = oneStroke(first);
  b.oneStroke = oneStroke(second);
  try {
    return detail::placedShapesOverlap(a, b);
  } catch (const std::bad_alloc&) {
    return overlapWithoutMemory(first, second);
  }
}

}  // namespace kestrum
