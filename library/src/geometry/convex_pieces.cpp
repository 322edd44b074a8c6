// CONVEXPIECES: checks, then the region's graph, its triangles and their
// joins (pieces_work.h); and DESCRIBESTROKE for reports about strokes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "kestrum/geometry.h"
#include "pieces_work.h"
#include "segment_grid.h"
#include "segment_relations.h"

namespace kestrum {
namespace {

// Up to this many triangles, several ways of joining are tried.
constexpr size_t kSmallRegion = 64;
constexpr uint32_t kOrders = 8;

// A point where two clashing segments meet, for the report: an end lying on
// the other segment, or else where their lines cross (rounded).
Point meetingPoint(const Point& a, const Point& b, const Point& c, const Point& d) {
  if (geometry::orientOf(a, b, c) == 0) return c;
  if (geometry::orientOf(a, b, d) == 0) return d;
  if (geometry::orientOf(c, d, a) == 0) return a;
  if (geometry::orientOf(c, d, b) == 0) return b;
  const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
  const double t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / (rx * sy - ry * sx);
  return {a.x + t * rx, a.y + t * ry};
}

}  // namespace

PiecesOutcome CONVEXPIECES(Outline& pieces, const Outline& outline, int32_t maxVertices, PiecesReport& report) {
  report = PiecesReport{};
  if (maxVertices < 3) return PiecesOutcome::badMaxVertices;
  for (size_t s = 0; s < outline.strokes.size(); ++s) {
    const Stroke& stroke = outline.strokes[s];
    for (size_t i = 0; i < stroke.size(); ++i) {
      if (!std::isfinite(stroke[i].x) || !std::isfinite(stroke[i].y)) {
        report.stroke = s;
        report.vertex = i;
        return PiecesOutcome::badPoint;
      }
    }
  }
  try {
    // Most regions are plain: no two segments meet except at shared ends.
    // Their segments are the graph as they are, and the sweep that cuts
    // them into triangles makes sure of it. Otherwise (strokes touching
    // inside a segment, running along each other, crossing) the graph is
    // built with cuts and cancellations, or the crossing found and placed.
    thread_local geometry::RegionGraph graph;
    thread_local std::vector<geometry::Triangle> triangles, flipped;
    thread_local geometry::ConvexCycles cycles, other;
    geometry::buildPlainGraph(graph, outline, report);
    if (!geometry::triangulateRegion(triangles, graph, true)) {
      report.openSkipped = 0;
      if (!geometry::buildRegionGraph(graph, outline, report)) return PiecesOutcome::crossing;
      // A plane graph always triangulates; refusing here would mean
      // buildRegionGraph let two edges meet, a crossing it missed.
      if (!geometry::triangulateRegion(triangles, graph, false)) return PiecesOutcome::crossing;
    }
    geometry::joinConvex(cycles, graph, triangles, maxVertices, 0);
    // Small regions: the joins depend on the triangles and on the order in
    // which shared edges are tried, and trying a few of each costs little;
    // the fewest pieces win.
    if (triangles.size() <= kSmallRegion) {
      flipped = triangles;
      geometry::flipTowardsDelaunay(graph, flipped);
      for (const std::vector<geometry::Triangle>* set : {&triangles, &flipped}) {
        for (uint32_t order = set == &triangles ? 1 : 0; order < kOrders; ++order) {
          geometry::joinConvex(other, graph, *set, maxVertices, order);
          if (other.size() < cycles.size()) std::swap(cycles, other);
        }
      }
    }
    Outline result;
    result.strokes.resize(cycles.size());
    for (size_t k = 0; k < cycles.size(); ++k) {
      Stroke& piece = result.strokes[k];
      piece.reserve(cycles.start[k + 1] - cycles.start[k] + 1);
      for (uint32_t i = cycles.start[k]; i < cycles.start[k + 1]; ++i) piece.push_back(graph.vertices[cycles.corners[i]]);
      piece.push_back(piece.front());
    }
    geometry::releaseIfLarge(graph.vertices, graph.edges, triangles, flipped, cycles.corners, cycles.start,
                             other.corners, other.start);
    pieces.strokes.swap(result.strokes);
  } catch (const std::bad_alloc&) {
    return PiecesOutcome::noMemory;
  }
  return PiecesOutcome::split;
}

bool DESCRIBESTROKE(StrokeFacts& facts, const Stroke& stroke) {
  StrokeFacts f;
  f.closed = stroke.size() >= 2 && stroke.front() == stroke.back();
  if (!f.closed) {
    facts = f;
    return true;
  }
  // Shoelace area, about the first point to keep the products small.
  const Point o = stroke.front();
  double twice = 0.0;
  for (size_t i = 0; i + 1 < stroke.size(); ++i) {
    const double ax = stroke[i].x - o.x, ay = stroke[i].y - o.y;
    const double bx = stroke[i + 1].x - o.x, by = stroke[i + 1].y - o.y;
    twice += ax * by - ay * bx;
  }
  // With y down, a positive shoelace sum runs clockwise on the screen.
  f.area = std::fabs(twice) / 2.0;
  f.clockwise = twice > 0.0;
  try {
    // Corners without repeats; a stroke that repeats a point (other than
    // its closing one) touches itself there.
    std::vector<Point> corners;
    corners.reserve(stroke.size());
    for (size_t i = 0; i + 1 < stroke.size(); ++i) {
      if (!std::isfinite(stroke[i].x) || !std::isfinite(stroke[i].y)) {
        f.meets = stroke[i];
        facts = f;
        return true;  // not simple: no point to speak of
      }
      if (corners.empty() || !(corners.back() == stroke[i])) corners.push_back(stroke[i]);
    }
    while (corners.size() > 1 && corners.back() == corners.front()) corners.pop_back();
    bool simple = corners.size() >= 3;
    std::vector<Point> sorted = corners;
    std::sort(sorted.begin(), sorted.end(),
              [](const Point& p, const Point& q) { return p.y < q.y || (p.y == q.y && p.x < q.x); });
    for (size_t i = 1; simple && i < sorted.size(); ++i) {
      if (sorted[i] == sorted[i - 1]) {
        simple = false;
        f.meets = sorted[i];
      }
    }
    const size_t n = corners.size();
    if (simple) {
      double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
      for (const Point& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
      }
      geometry::SegmentGrid grid(minX, minY, maxX, maxY, n);
      for (size_t i = 0; i < n; ++i) grid.insert(static_cast<uint32_t>(i), corners[i], corners[(i + 1) % n]);
      std::vector<size_t> seen(n, n);
      for (size_t i = 0; simple && i < n; ++i) {
        const Point& a = corners[i];
        const Point& b = corners[(i + 1) % n];
        grid.forEachNear(a, b, [&](uint32_t j) {
          if (!simple || j == i || seen[j] == i) return;
          seen[j] = i;
          const Point& c = corners[j];
          const Point& d = corners[(j + 1) % n];
          if (geometry::segmentsClash(a, b, c, d)) {
            simple = false;
            f.meets = meetingPoint(a, b, c, d);
          }
        });
      }
    }
    f.simple = simple;
  } catch (const std::bad_alloc&) {
    return false;
  }
  facts = f;
  return true;
}

}  // namespace kestrum
