// The plane graph of a region's edges: crossings found (and refused),
// touching segments cut where they touch, equal points made one vertex and
// edges walked an even number of times cancelled.
//
// Segments sit in a uniform grid; each is compared with those listed in
// the cells it passes through. Every decision is a sign of orient2d or a
// comparison of coordinates.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "pieces_work.h"
#include "segment_grid.h"

namespace kestrum::geometry {
namespace {

struct Segment {
  Point a, b;
  size_t stroke, vertex;       // where it starts in the outline
  std::vector<Point> cuts;     // points of other segments lying inside it
};

bool sweepLess(const Point& p, const Point& q) { return p.y < q.y || (p.y == q.y && p.x < q.x); }

// Whether p, known to lie on the line through a and b, lies strictly
// between them.
bool strictlyInside(const Point& a, const Point& b, const Point& p) {
  if (a.x != b.x) return (a.x < p.x && p.x < b.x) || (b.x < p.x && p.x < a.x);
  return (a.y < p.y && p.y < b.y) || (b.y < p.y && p.y < a.y);
}

// Where the lines of two crossing segments meet, rounded; for the report.
Point crossingPoint(const Point& a, const Point& b, const Point& c, const Point& d) {
  const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
  const double den = rx * sy - ry * sx;
  if (den == 0.0) return a;
  const double t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / den;
  return {a.x + t * rx, a.y + t * ry};
}

// Compares s with t: records cut points, or returns true for a crossing.
bool compare(Segment& s, Segment& t) {
  // Boxes apart: nothing to decide (exact comparisons of coordinates).
  if (std::max(s.a.x, s.b.x) < std::min(t.a.x, t.b.x) || std::max(t.a.x, t.b.x) < std::min(s.a.x, s.b.x) ||
      std::max(s.a.y, s.b.y) < std::min(t.a.y, t.b.y) || std::max(t.a.y, t.b.y) < std::min(s.a.y, s.b.y))
    return false;
  const int o1 = orientOf(s.a, s.b, t.a), o2 = orientOf(s.a, s.b, t.b);
  if (o1 * o2 > 0) return false;
  const int o3 = orientOf(t.a, t.b, s.a), o4 = orientOf(t.a, t.b, s.b);
  if (o3 * o4 > 0) return false;
  if (o1 != 0 && o2 != 0 && o3 != 0 && o4 != 0) return true;  // a point inside both
  if (o1 == 0 && strictlyInside(s.a, s.b, t.a)) s.cuts.push_back(t.a);
  if (o2 == 0 && strictlyInside(s.a, s.b, t.b)) s.cuts.push_back(t.b);
  if (o3 == 0 && strictlyInside(t.a, t.b, s.a)) t.cuts.push_back(s.a);
  if (o4 == 0 && strictlyInside(t.a, t.b, s.b)) t.cuts.push_back(s.b);
  return false;
}

}  // namespace

bool buildRegionGraph(RegionGraph& graph, const Outline& outline, PiecesReport& report) {
  std::vector<Segment> segments;
  double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
  for (size_t s = 0; s < outline.strokes.size(); ++s) {
    const Stroke& stroke = outline.strokes[s];
    if (stroke.empty()) continue;
    if (stroke.size() < 2 || !(stroke.front() == stroke.back())) {
      ++report.openSkipped;
      continue;
    }
    for (size_t i = 0; i + 1 < stroke.size(); ++i) {
      if (stroke[i] == stroke[i + 1]) continue;
      segments.push_back({stroke[i], stroke[i + 1], s, i, {}});
      minX = std::min({minX, stroke[i].x, stroke[i + 1].x});
      maxX = std::max({maxX, stroke[i].x, stroke[i + 1].x});
      minY = std::min({minY, stroke[i].y, stroke[i + 1].y});
      maxY = std::max({maxY, stroke[i].y, stroke[i + 1].y});
    }
  }
  graph.vertices.clear();
  graph.edges.clear();
  if (segments.empty()) return true;

  SegmentGrid grid(minX, minY, maxX, maxY, segments.size());
  for (size_t i = 0; i < segments.size(); ++i) grid.insert(static_cast<uint32_t>(i), segments[i].a, segments[i].b);
  std::vector<uint32_t> lastSeen(segments.size(), std::numeric_limits<uint32_t>::max());
  for (size_t i = 0; i < segments.size(); ++i) {
    bool crossed = false;
    size_t other = 0;
    grid.forEachNear(segments[i].a, segments[i].b, [&](uint32_t j) {
      if (crossed || j <= i || lastSeen[j] == i) return;
      lastSeen[j] = static_cast<uint32_t>(i);
      if (compare(segments[i], segments[j])) {
        crossed = true;
        other = j;
      }
    });
    if (crossed) {
      const Segment& s = segments[i];
      const Segment& t = segments[other];
      report.stroke = s.stroke;
      report.vertex = s.vertex;
      report.otherStroke = t.stroke;
      report.otherVertex = t.vertex;
      report.where = crossingPoint(s.a, s.b, t.a, t.b);
      return false;
    }
  }

  // Pieces of segments between their cut points, as point pairs.
  std::vector<std::pair<Point, Point>> pieces;
  pieces.reserve(segments.size());
  for (Segment& s : segments) {
    if (s.cuts.empty()) {
      pieces.emplace_back(s.a, s.b);
      continue;
    }
    // Along the segment: by the coordinate that changes on it.
    const bool byX = s.a.x != s.b.x;
    const bool up = byX ? s.a.x < s.b.x : s.a.y < s.b.y;
    std::sort(s.cuts.begin(), s.cuts.end(), [&](const Point& p, const Point& q) {
      const double pv = byX ? p.x : p.y, qv = byX ? q.x : q.y;
      return up ? pv < qv : pv > qv;
    });
    s.cuts.erase(std::unique(s.cuts.begin(), s.cuts.end()), s.cuts.end());
    Point from = s.a;
    for (const Point& c : s.cuts) {
      pieces.emplace_back(from, c);
      from = c;
    }
    pieces.emplace_back(from, s.b);
    std::vector<Point>().swap(s.cuts);
  }

  std::vector<Point>& vertices = graph.vertices;
  vertices.reserve(pieces.size() * 2);
  for (const auto& [a, b] : pieces) {
    vertices.push_back(a);
    vertices.push_back(b);
  }
  std::sort(vertices.begin(), vertices.end(), sweepLess);
  vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
  const auto indexOf = [&](const Point& p) {
    return static_cast<uint32_t>(std::lower_bound(vertices.begin(), vertices.end(), p, sweepLess) - vertices.begin());
  };
  std::vector<std::pair<uint32_t, uint32_t>> edges;
  edges.reserve(pieces.size());
  for (const auto& [a, b] : pieces) {
    const uint32_t ia = indexOf(a), ib = indexOf(b);
    edges.emplace_back(std::min(ia, ib), std::max(ia, ib));
  }
  std::vector<std::pair<Point, Point>>().swap(pieces);
  // An edge walked an odd number of times bounds the region once; an even
  // number of times, not at all.
  std::sort(edges.begin(), edges.end());
  for (size_t i = 0; i < edges.size();) {
    size_t j = i;
    while (j < edges.size() && edges[j] == edges[i]) ++j;
    if ((j - i) % 2 == 1) graph.edges.push_back(edges[i]);
    i = j;
  }
  return true;
}

void buildPlainGraph(RegionGraph& graph, const Outline& outline, PiecesReport& report) {
  graph.vertices.clear();
  graph.edges.clear();
  // Working space kept from call to call: no fresh memory to touch for
  // every region.
  thread_local std::vector<Point> corners;
  thread_local std::vector<size_t> begin;
  thread_local std::vector<SweepKey> order, scratch;
  thread_local std::vector<uint32_t> vertexOf;
  const AtScopeEnd release{[] { releaseIfLarge(corners, begin, order, scratch, vertexOf); }};
  // The corners of the closed strokes one after another, each stroke's
  // closing point left out; stroke k's corners are [begin[k], begin[k + 1]).
  corners.clear();
  begin.assign(1, 0);
  size_t total = 0;
  for (const Stroke& stroke : outline.strokes) total += stroke.size();
  corners.reserve(total);
  for (const Stroke& stroke : outline.strokes) {
    if (stroke.empty()) continue;
    if (stroke.size() < 2 || !(stroke.front() == stroke.back())) {
      ++report.openSkipped;
      continue;
    }
    corners.insert(corners.end(), stroke.begin(), stroke.end() - 1);
    begin.push_back(corners.size());
  }
  // Corners in sweep order give the vertices; equal points one vertex.
  order.resize(corners.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i].index = i;
  sortInSweepOrder(order, scratch, corners.data());
  vertexOf.resize(corners.size());
  graph.vertices.reserve(corners.size());
  for (const SweepKey& c : order) {
    const Point& p = corners[c.index];
    if (graph.vertices.empty() || !(graph.vertices.back() == p)) graph.vertices.push_back(p);
    vertexOf[c.index] = static_cast<uint32_t>(graph.vertices.size() - 1);
  }
  graph.edges.reserve(corners.size());
  for (size_t k = 0; k + 1 < begin.size(); ++k) {
    for (size_t i = begin[k]; i < begin[k + 1]; ++i) {
      const uint32_t a = vertexOf[i], b = vertexOf[i + 1 == begin[k + 1] ? begin[k] : i + 1];
      if (a != b) graph.edges.emplace_back(std::min(a, b), std::max(a, b));
    }
  }
}

}  // namespace kestrum::geometry
