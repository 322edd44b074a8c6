// Each segment is cut at every crossing with the edges of the areas that
// judge it, and each piece is kept or dropped by where its midpoint lies.
// Edges that coincide (a clip rectangle on a shape's side, common in real
// drawings) are cut at each other's ends too, so a piece lies wholly on the
// shared edge or off it. A midpoint on a clip's edge counts as inside for the
// element's own segments and as outside for the clip's edges inside the
// element, so a shared edge is kept once.
#include "svg_clip_geometry.h"

#include <algorithm>
#include <cmath>

namespace vexlo_shape::svg {

namespace {

double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

double distanceToSegment(Point p, Point a, Point b) {
  Point ab = minus(b, a), ap = minus(p, a);
  double length2 = ab.x * ab.x + ab.y * ab.y;
  double t = length2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / length2, 0.0, 1.0) : 0.0;
  Point q = lerp(a, b, t);
  return std::hypot(p.x - q.x, p.y - q.y);
}

enum class Where { Outside, OnEdge, Inside };

Where locate(const Region& r, Point p, double eps) {
  if (p.x < r.minX - eps || p.x > r.maxX + eps || p.y < r.minY - eps || p.y > r.maxY + eps) return Where::Outside;
  int winding = 0;
  for (const auto& ring : r.rings) {
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
      Point a = ring[i], b = ring[(i + 1) % n];
      if (distanceToSegment(p, a, b) <= eps) return Where::OnEdge;
      if (a.y <= p.y) {
        if (b.y > p.y && cross(minus(b, a), minus(p, a)) > 0) ++winding;
      } else if (b.y <= p.y && cross(minus(b, a), minus(p, a)) < 0) {
        --winding;
      }
    }
  }
  bool inside = r.evenOdd ? (winding % 2) != 0 : winding != 0;
  return inside ? Where::Inside : Where::Outside;
}

// Parameters along a→b where it meets an edge of r (ends of collinear overlaps too).
void cutsAgainst(const Region& r, Point a, Point b, double eps, std::vector<double>& ts) {
  double lo = std::min(a.x, b.x) - eps, hi = std::max(a.x, b.x) + eps;
  double top = std::min(a.y, b.y) - eps, bottom = std::max(a.y, b.y) + eps;
  if (hi < r.minX || lo > r.maxX || bottom < r.minY || top > r.maxY) return;
  Point d = minus(b, a);
  double length = std::hypot(d.x, d.y);
  if (!(length > 0)) return;
  for (const auto& ring : r.rings) {
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
      Point p = ring[i], q = ring[(i + 1) % n];
      if (std::max(p.x, q.x) < lo || std::min(p.x, q.x) > hi || std::max(p.y, q.y) < top ||
          std::min(p.y, q.y) > bottom)
        continue;
      Point e = minus(q, p);
      double denominator = cross(d, e);
      if (std::fabs(denominator) <= 1e-12 * length * std::hypot(e.x, e.y)) {
        // Parallel: only a collinear edge cuts, at its ends.
        if (std::fabs(cross(d, minus(p, a))) / length > eps) continue;
        for (Point end : {p, q}) {
          double t = ((end.x - a.x) * d.x + (end.y - a.y) * d.y) / (length * length);
          if (t > 0 && t < 1) ts.push_back(t);
        }
        continue;
      }
      double t = cross(minus(p, a), e) / denominator, u = cross(minus(p, a), d) / denominator;
      if (t > 0 && t < 1 && u >= -1e-12 && u <= 1 + 1e-12) ts.push_back(t);
    }
  }
}

// Appends the kept pieces of a polyline, joined where they meet.
struct Writer {
  std::vector<kestrum::Vertex>& out;
  uint32_t colour;
  bool open = false;
  Point last;

  void piece(Point a, Point b) {
    if (!open || last.x != a.x || last.y != a.y) out.emplace_back(a.x, a.y, colour, 1);
    out.emplace_back(b.x, b.y, colour, 0);
    open = true;
    last = b;
  }
  void breakLine() { open = false; }
};

template <typename Keep>
void clipPolyline(const std::vector<Point>& line, const std::vector<const Region*>& cutters, double eps, Keep keep,
                  Writer& writer, std::vector<double>& ts) {
  writer.breakLine();
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    Point a = line[i], b = line[i + 1];
    ts.assign({0.0, 1.0});
    for (const Region* r : cutters) cutsAgainst(*r, a, b, eps, ts);
    std::sort(ts.begin(), ts.end());
    for (size_t k = 0; k + 1 < ts.size(); ++k) {
      if (ts[k + 1] - ts[k] <= 1e-12) continue;
      Point p = lerp(a, b, ts[k]), q = lerp(a, b, ts[k + 1]);
      if (keep(lerp(a, b, (ts[k] + ts[k + 1]) / 2))) writer.piece(k == 0 ? a : p, k + 2 == ts.size() ? b : q);
      else writer.breakLine();
    }
  }
}

bool insideClosed(const ClipArea& clip, Point p, double eps) {
  for (const Region& shape : clip.shapes)
    if (locate(shape, p, eps) != Where::Outside) return true;
  return false;
}

// The subpaths of vertices[from, end) as polylines.
std::vector<std::vector<Point>> subpaths(const std::vector<kestrum::Vertex>& vertices, size_t from) {
  std::vector<std::vector<Point>> lines;
  for (size_t i = from; i < vertices.size(); ++i) {
    if (vertices[i].penUp || lines.empty()) lines.emplace_back();
    lines.back().push_back({vertices[i].x, vertices[i].y});
  }
  return lines;
}

}  // namespace

size_t Region::edges() const {
  size_t n = 0;
  for (const auto& ring : rings) n += ring.size();
  return n;
}

size_t ClipArea::edges() const {
  size_t n = 0;
  for (const Region& shape : shapes) n += shape.edges();
  return n;
}

void bound(Region& region) {
  bool first = true;
  for (const auto& ring : region.rings)
    for (Point p : ring) {
      if (first) region.minX = region.maxX = p.x, region.minY = region.maxY = p.y, first = false;
      region.minX = std::min(region.minX, p.x), region.maxX = std::max(region.maxX, p.x);
      region.minY = std::min(region.minY, p.y), region.maxY = std::max(region.maxY, p.y);
    }
}

Region regionOf(const std::vector<kestrum::Vertex>& vertices, size_t from, bool evenOdd) {
  Region r;
  r.evenOdd = evenOdd;
  for (auto& line : subpaths(vertices, from))
    if (line.size() >= 2) r.rings.push_back(std::move(line));
  bound(r);
  return r;
}

size_t clipWork(const std::vector<kestrum::Vertex>& vertices, size_t from,
                const std::vector<const ClipArea*>& clips, bool filled) {
  size_t own = vertices.size() - from, theirs = 0;
  for (const ClipArea* c : clips) theirs += c->edges();
  size_t lines = own + (filled ? theirs : 0), against = theirs + (filled ? own : 0);
  // Every piece's midpoint is also located against the areas.
  return lines * against * 2;
}

void applyClips(std::vector<kestrum::Vertex>& vertices, size_t from, const std::vector<const ClipArea*>& clips,
                bool filled, bool evenOdd, uint32_t colour) {
  if (clips.empty() || from >= vertices.size()) return;
  const Region own = regionOf(vertices, from, evenOdd);
  // Coincidence is judged relative to the coordinates' size.
  double extent = std::max({std::fabs(own.minX), std::fabs(own.maxX), std::fabs(own.minY), std::fabs(own.maxY), 1.0});
  for (const ClipArea* c : clips)
    for (const Region& s : c->shapes)
      extent = std::max({extent, std::fabs(s.minX), std::fabs(s.maxX), std::fabs(s.minY), std::fabs(s.maxY)});
  const double eps = 1e-9 * extent;

  std::vector<const Region*> clipShapes;
  for (const ClipArea* c : clips)
    for (const Region& s : c->shapes) clipShapes.push_back(&s);

  std::vector<kestrum::Vertex> out;
  Writer writer{out, colour, false, {}};
  std::vector<double> ts;
  const std::vector<std::vector<Point>> lines = subpaths(vertices, from);
  for (const auto& line : lines)
    clipPolyline(
        line, clipShapes, eps,
        [&](Point m) {
          for (const ClipArea* c : clips)
            if (!insideClosed(*c, m, eps)) return false;
          return true;
        },
        writer, ts);

  if (filled) {
    // The clips' edges that run through the element's area.
    std::vector<const Region*> cutters = clipShapes;
    cutters.push_back(&own);
    for (const ClipArea* c : clips)
      for (const Region& shape : c->shapes)
        for (const auto& ring : shape.rings) {
          std::vector<Point> closed = ring;
          closed.push_back(ring.front());
          clipPolyline(
              closed, cutters, eps,
              [&](Point m) {
                if (locate(own, m, eps) != Where::Inside) return false;
                for (const Region& other : c->shapes)
                  if (&other != &shape && locate(other, m, eps) == Where::Inside) return false;
                for (const ClipArea* d : clips)
                  if (d != c && !insideClosed(*d, m, eps)) return false;
                return true;
              },
              writer, ts);
        }
  }
  vertices.resize(from);
  vertices.insert(vertices.end(), out.begin(), out.end());
}

}  // namespace vexlo_shape::svg
