// Simplifying outlines: the Hausdorff distance to the original measured
// independently, crossings looked for among all pairs in exact integer
// arithmetic, and the vertex count held to a plain topology-preserving
// Douglas-Peucker written here. Test shapes lie on a grid of 1/1024 units so
// that the checks can be exact in 128-bit integers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/exact_predicates.h"
#include "geometry/simplify_work.h"
#include "kestrum/geometry.h"
#include "kestrum/shape_file.h"
#include "support/case_names.h"
#include "support/shape_helpers.h"

using kestrum::Outline;
using kestrum::Point;
using kestrum::SimplifyOutcome;
using kestrum::Stroke;

namespace {

// ---- Exact integer geometry for the checks ---------------------------------------

struct IPoint {
  int64_t x, y;
  bool operator==(const IPoint&) const = default;
};

IPoint exact(const Point& p) {
  const double x = p.x * 1024.0, y = p.y * 1024.0;
  EXPECT_EQ(x, std::trunc(x)) << "test shapes stay on the 1/1024 grid";
  return IPoint{static_cast<int64_t>(x), static_cast<int64_t>(y)};
}

int cross(const IPoint& o, const IPoint& a, const IPoint& b) {
  const __int128 v = static_cast<__int128>(a.x - o.x) * (b.y - o.y) - static_cast<__int128>(a.y - o.y) * (b.x - o.x);
  return (v > 0) - (v < 0);
}

bool onSegment(const IPoint& p, const IPoint& a, const IPoint& b) {
  return cross(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
         std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

// Whether two segments share any point other than one common end.
bool meetElsewhere(IPoint a, IPoint b, IPoint c, IPoint d) {
  if (a == b && c == d) return false;  // two single points: the same point is a common end
  if (a != b && ((a == c && b == d) || (a == d && b == c))) return true;  // the same segment twice
  // Points of one segment inside the other (not at a shared end).
  for (auto [p, s0, s1] : {std::tuple{a, c, d}, std::tuple{b, c, d}, std::tuple{c, a, b}, std::tuple{d, a, b}}) {
    if (onSegment(p, s0, s1) && !(p == s0 || p == s1)) return true;
  }
  // Collinear segments sharing more than an end were caught above; a
  // proper crossing is left.
  const int o1 = cross(a, b, c), o2 = cross(a, b, d), o3 = cross(c, d, a), o4 = cross(c, d, b);
  return o1 * o2 < 0 && o3 * o4 < 0;
}

// Half-plane then cross product: a total order of directions round a point.
bool angleLess(const IPoint& u, const IPoint& v) {
  const auto half = [](const IPoint& w) { return w.y < 0 || (w.y == 0 && w.x < 0); };
  if (half(u) != half(v)) return half(u) < half(v);
  return cross(IPoint{0, 0}, u, v) > 0;
}

// Whether two paths through v (neighbours p1, p2 and q1, q2) cross there:
// round v their four directions alternate between the paths. A direction of
// one path along a direction of the other is an overlap, not counted here.
bool pathsCross(IPoint v, IPoint p1, IPoint p2, IPoint q1, IPoint q2) {
  IPoint d[4] = {{p1.x - v.x, p1.y - v.y}, {p2.x - v.x, p2.y - v.y}, {q1.x - v.x, q1.y - v.y}, {q2.x - v.x, q2.y - v.y}};
  for (int i = 0; i < 2; ++i) {
    for (int j = 2; j < 4; ++j) {
      if (cross(IPoint{0, 0}, d[i], d[j]) == 0 && (d[i].x > 0) == (d[j].x > 0) && (d[i].x < 0) == (d[j].x < 0) &&
          (d[i].y > 0) == (d[j].y > 0) && (d[i].y < 0) == (d[j].y < 0))
        return false;
    }
  }
  int order[4] = {0, 1, 2, 3};
  std::sort(order, order + 4, [&](int i, int j) { return angleLess(d[i], d[j]); });
  // Equal directions within one path (a spike) never alternate.
  if (!angleLess(d[0], d[1]) && !angleLess(d[1], d[0])) return false;
  const auto path = [](int i) { return i < 2 ? 0 : 1; };
  return path(order[0]) != path(order[1]) && path(order[1]) != path(order[2]) && path(order[2]) != path(order[3]);
}

struct Seg {
  size_t stroke, index;  // segment from point index to index + 1
};

// Every meeting of the outline's segments other than at a common end, and
// every crossing of two paths at a common point: a description of the
// first few, empty when there is none. All pairs, exact.
std::string crossings(const Outline& outline) {
  std::vector<std::pair<IPoint, IPoint>> segs;
  for (const Stroke& s : outline.strokes) {
    for (size_t i = 1; i < s.size(); ++i) segs.push_back({exact(s[i - 1]), exact(s[i])});
  }
  std::string found;
  int count = 0;
  for (size_t i = 0; i < segs.size() && count < 3; ++i) {
    for (size_t j = i + 1; j < segs.size() && count < 3; ++j) {
      if (meetElsewhere(segs[i].first, segs[i].second, segs[j].first, segs[j].second)) {
        found += "segments " + std::to_string(i) + " and " + std::to_string(j) + " meet; ";
        ++count;
      }
    }
  }
  // Paths: every vertex with two neighbours (a closed stroke's first point
  // has its last-but-one and second).
  struct PathAt {
    IPoint v, before, after;
  };
  std::vector<PathAt> paths;
  for (const Stroke& s : outline.strokes) {
    const bool closed = s.size() >= 2 && s.front() == s.back();
    const size_t n = closed ? s.size() - 1 : s.size();
    for (size_t i = 0; i < n; ++i) {
      if (!closed && (i == 0 || i + 1 == n)) continue;
      const size_t before = i == 0 ? n - 1 : i - 1, after = (i + 1) % n;
      if (n < 2) continue;
      paths.push_back({exact(s[i]), exact(s[before]), exact(s[after])});
    }
  }
  std::sort(paths.begin(), paths.end(),
            [](const PathAt& a, const PathAt& b) { return a.v.x < b.v.x || (a.v.x == b.v.x && a.v.y < b.v.y); });
  for (size_t i = 0; i < paths.size(); ++i) {
    for (size_t j = i + 1; j < paths.size() && paths[j].v == paths[i].v; ++j) {
      if (paths[i].before == paths[i].v || paths[i].after == paths[i].v) continue;
      if (pathsCross(paths[i].v, paths[i].before, paths[i].after, paths[j].before, paths[j].after))
        found += "paths cross at a shared point; ";
    }
  }
  return found;
}

// ---- Hausdorff distance, measured --------------------------------------------------

double distanceToSegment(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l = dx * dx + dy * dy;
  double t = l > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

double distanceToPolyline(Point p, const Stroke& s) {
  if (s.size() == 1) return std::hypot(p.x - s[0].x, p.y - s[0].y);
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 1; i < s.size(); ++i) best = std::min(best, distanceToSegment(p, s[i - 1], s[i]));
  return best;
}

// The directed distance from a to b, over samples of a's segments no more
// than `step` apart (vertices included). The distance to b changes by at
// most the distance moved (it is 1-Lipschitz), so the true value is at most
// this plus step / 2.
double sampledDirected(const Stroke& a, const Stroke& b, double step) {
  double worst = 0;
  if (a.size() == 1) return distanceToPolyline(a[0], b);
  for (size_t i = 1; i < a.size(); ++i) {
    const double len = std::hypot(a[i].x - a[i - 1].x, a[i].y - a[i - 1].y);
    const int n = std::max(1, static_cast<int>(std::ceil(len / step)));
    for (int k = 0; k <= n; ++k) {
      const double t = static_cast<double>(k) / n;
      const Point p{a[i - 1].x + t * (a[i].x - a[i - 1].x), a[i - 1].y + t * (a[i].y - a[i - 1].y)};
      worst = std::max(worst, distanceToPolyline(p, b));
    }
  }
  return worst;
}

// ---- The reference: topology-preserving Douglas-Peucker, plainly -----------------

// Repeated points merged, as the simplifier's input is read.
Stroke merged(const Stroke& s) {
  Stroke out;
  for (const Point& p : s) {
    if (out.empty() || !(out.back() == p)) out.push_back(p);
  }
  if (s.size() >= 2 && s.front() == s.back() && out.size() == 1) out.push_back(s.front());
  return out;
}

double squaredToSegment(const Point& p, const Point& a, const Point& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, px = p.x - a.x, py = p.y - a.y, l = dx * dx + dy * dy;
  double t = l > 0 ? (px * dx + py * dy) / l : 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const double ex = px - t * dx, ey = py - t * dy;
  return ex * ex + ey * ey;
}

bool fits(const Stroke& s, size_t i, size_t k, double t) {
  if (k - i < 2) return true;
  if (s[i] == s[k]) return false;
  for (size_t m = i + 1; m < k; ++m) {
    if (t > 0 ? squaredToSegment(s[m], s[i], s[k]) > t * t : !onSegment(exact(s[m]), exact(s[i]), exact(s[k])))
      return false;
  }
  return true;
}

size_t farthest(const Stroke& s, size_t i, size_t k) {
  size_t best = i + 1;
  double d = -1;
  for (size_t m = i + 1; m < k; ++m) {
    const double e = squaredToSegment(s[m], s[i], s[k]);
    if (e > d) d = e, best = m;
  }
  return best;
}

// Douglas-Peucker, then rounds: every chord that does not fit, meets another
// segment or crosses another path at a shared point is split at its
// farthest point, all at once, until none is. Gives the simplified outline.
Outline referenceDouglasPeucker(const Outline& input, double t) {
  std::vector<Stroke> strokes;
  std::vector<std::vector<uint8_t>> kept;
  for (const Stroke& raw : input.strokes) {
    const Stroke s = merged(raw);
    std::vector<uint8_t> k(s.size(), 0);
    std::vector<std::pair<size_t, size_t>> todo;
    if (!s.empty()) {
      k.front() = k.back() = 1;
      const bool closed = s.size() >= 2 && s.front() == s.back();
      if (closed && s.size() >= 3) {
        size_t far = 1;
        double d = -1;
        for (size_t m = 1; m + 1 < s.size(); ++m) {
          const double e = (s[m].x - s[0].x) * (s[m].x - s[0].x) + (s[m].y - s[0].y) * (s[m].y - s[0].y);
          if (e > d) d = e, far = m;
        }
        k[far] = 1;
        todo = {{0, far}, {far, s.size() - 1}};
      } else {
        todo = {{0, s.size() - 1}};
      }
    }
    while (!todo.empty()) {
      auto [i, j] = todo.back();
      todo.pop_back();
      if (fits(s, i, j, t)) continue;
      const size_t m = farthest(s, i, j);
      k[m] = 1;
      todo.push_back({i, m});
      todo.push_back({m, j});
    }
    strokes.push_back(s);
    kept.push_back(k);
  }
  const auto current = [&]() {
    Outline o;
    for (size_t si = 0; si < strokes.size(); ++si) {
      Stroke r;
      for (size_t i = 0; i < strokes[si].size(); ++i) {
        if (kept[si][i]) r.push_back(strokes[si][i]);
      }
      o.strokes.push_back(r);
    }
    return o;
  };
  for (;;) {
    // The current segments, as (stroke, first index, last index).
    struct Chord {
      size_t s, i, k;
    };
    std::vector<Chord> chords;
    for (size_t si = 0; si < strokes.size(); ++si) {
      size_t last = SIZE_MAX;
      for (size_t i = 0; i < strokes[si].size(); ++i) {
        if (!kept[si][i]) continue;
        if (last != SIZE_MAX) chords.push_back({si, last, i});
        last = i;
      }
    }
    std::vector<uint8_t> wanting(chords.size(), 0);
    const auto P = [&](const Chord& c, bool end) { return exact(strokes[c.s][end ? c.k : c.i]); };
    for (size_t a = 0; a < chords.size(); ++a) {
      if (!fits(strokes[chords[a].s], chords[a].i, chords[a].k, t)) wanting[a] = 1;
      for (size_t b = a + 1; b < chords.size(); ++b) {
        if (meetElsewhere(P(chords[a], false), P(chords[a], true), P(chords[b], false), P(chords[b], true)))
          wanting[a] = wanting[b] = 1;
      }
    }
    // Paths at shared points: the two chords of each path.
    struct PathAt {
      IPoint v, before, after;
      size_t in, out;
    };
    std::vector<PathAt> paths;
    for (size_t c = 0; c < chords.size(); ++c) {
      const Stroke& s = strokes[chords[c].s];
      const bool closed = s.size() >= 2 && s.front() == s.back();
      size_t next = c + 1;
      if (next < chords.size() && chords[next].s == chords[c].s) {
        paths.push_back({P(chords[c], true), P(chords[c], false), P(chords[next], true), c, next});
      } else if (closed) {
        size_t first = c;
        while (first > 0 && chords[first - 1].s == chords[c].s) --first;
        paths.push_back({P(chords[c], true), P(chords[c], false), P(chords[first], true), c, first});
      }
    }
    for (size_t i = 0; i < paths.size(); ++i) {
      for (size_t j = 0; j < paths.size(); ++j) {
        if (i == j || !(paths[i].v == paths[j].v)) continue;
        if (paths[i].before == paths[i].v || paths[i].after == paths[i].v) continue;
        if (paths[j].before == paths[j].v || paths[j].after == paths[j].v) continue;
        if (pathsCross(paths[i].v, paths[i].before, paths[i].after, paths[j].before, paths[j].after))
          wanting[paths[i].in] = wanting[paths[i].out] = wanting[paths[j].in] = wanting[paths[j].out] = 1;
      }
    }
    bool split = false;
    for (size_t c = 0; c < chords.size(); ++c) {
      if (!wanting[c] || chords[c].k - chords[c].i < 2) continue;
      kept[chords[c].s][farthest(strokes[chords[c].s], chords[c].i, chords[c].k)] = 1;
      split = true;
    }
    if (!split) return current();
  }
}

size_t pointCount(const Outline& o) {
  size_t n = 0;
  for (const Stroke& s : o.strokes) n += s.size();
  return n;
}

// Every promise of SIMPLIFYOUTLINE on one input and tolerance.
void expectPromisesKept(const Outline& input, double t, const std::string& name) {
  SCOPED_TRACE(name + ", tolerance " + std::to_string(t));
  Outline out = input;
  ASSERT_EQ(kestrum::SIMPLIFYOUTLINE(out, t), SimplifyOutcome::simplified);
  ASSERT_EQ(out.strokes.size(), input.strokes.size());
  const std::string fixture = "input (shape file text):\n" + vexlo_test::outlineText(input);
  double scale = 1;
  for (size_t si = 0; si < input.strokes.size(); ++si) {
    const Stroke original = merged(input.strokes[si]);
    const Stroke& result = out.strokes[si];
    if (original.empty()) {
      EXPECT_TRUE(result.empty());
      continue;
    }
    ASSERT_FALSE(result.empty()) << fixture;
    const bool closed = original.size() >= 2 && original.front() == original.back();
    EXPECT_EQ(closed, result.size() >= 2 && result.front() == result.back()) << "stays open or closed\n" << fixture;
    // Vertices are original points, in order: an open stroke from its first
    // to its last point, a closed one round from any of its points.
    std::vector<size_t> starts;
    for (size_t i = 0; i + (closed ? 1 : 0) < original.size(); ++i) {
      if (original[i] == result.front() && (closed || i == 0)) starts.push_back(i);
    }
    bool inOrder = false;
    for (size_t start : starts) {
      const size_t n = closed ? original.size() - 1 : original.size();
      size_t at = 0;
      bool ok = true;
      for (size_t r = 0; r < result.size() && ok; ++r) {
        const size_t limit = closed ? n + 1 : n;
        while (at < limit && !(original[(start + at) % n] == result[r])) ++at;
        ok = at < limit;
        if (r + 1 < result.size()) ++at;
      }
      if (ok && (closed || result.back() == original.back())) inOrder = true;
    }
    EXPECT_TRUE(inOrder) << "vertices are the original's, in order\n" << fixture;
    // No repeated point, but for the closing one of a closed single point.
    for (size_t i = 1; i < result.size() && result.size() > 2; ++i) EXPECT_FALSE(result[i] == result[i - 1]) << fixture;
    for (const Point& p : original) scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
    // Hausdorff both ways: samples every t/8 (or finer for t = 0) on each
    // side's segments; the true distance is at most the sampled one plus
    // half the step, and rounding in the distance adds a hair.
    const double step = t > 0 ? t / 8 : 1.0 / 64;
    const double slack = (t > 0 ? step / 2 : 0) + 1e-9 * scale;
    const double there = sampledDirected(result, original, step), back = sampledDirected(original, result, step);
    EXPECT_LE(there, t + slack) << "result to original, stroke " << si << "\n" << fixture;
    EXPECT_LE(back, t + slack) << "original to result, stroke " << si << "\n" << fixture;
  }
  if (crossings(input).empty()) {
    EXPECT_EQ(crossings(out), "") << fixture;
  }
  const Outline reference = referenceDouglasPeucker(input, t);
  EXPECT_LE(pointCount(out), pointCount(reference)) << fixture;
}

// ---- Shapes -------------------------------------------------------------------------

double onGrid(double v) { return std::round(v * 1024.0) / 1024.0; }

// A star-shaped ring: sorted angles, radii within [inner, outer]; simple.
Stroke starRing(std::mt19937& random, Point centre, double inner, double outer, int n) {
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> angles(static_cast<size_t>(n));
  for (double& a : angles) a = u(random) * 2 * M_PI;
  std::sort(angles.begin(), angles.end());
  Stroke s;
  for (double a : angles) {
    const double r = inner + (outer - inner) * u(random);
    s.push_back(Point{onGrid(centre.x + r * std::cos(a)), onGrid(centre.y + r * std::sin(a))});
  }
  s.push_back(s.front());
  return merged(s);
}

// An x-monotone wiggle between y0 and y1: simple, and apart from others in other bands.
Stroke bandLine(std::mt19937& random, double y0, double y1, int n) {
  std::uniform_real_distribution<double> u(0, 1);
  Stroke s;
  double x = 0;
  for (int i = 0; i < n; ++i) {
    x += 0.25 + u(random);
    s.push_back(Point{onGrid(x), onGrid(y0 + (y1 - y0) * u(random))});
  }
  return s;
}

Outline tracedMask(std::mt19937& random, int w, int h, unsigned density) {
  raster::Image image;
  image.width = w;
  image.height = h;
  for (int i = 0; i < w * h; ++i) image.pixels.push_back(random() % 100 < density ? 0xFF000000 : 0);
  Outline o;
  kestrum::TraceSettings settings;
  settings.origin = kestrum::BACKDROPORIGIN(w, h);
  EXPECT_EQ(kestrum::TRACEIMAGE(o, image, settings), kestrum::TraceOutcome::traced);
  return o;
}

// A blobby sprite: pixels within a wobbly radius of a few centres.
Outline tracedBlobs(std::mt19937& random, int w, int h) {
  std::uniform_real_distribution<double> u(0, 1);
  struct Blob {
    double x, y, r, phase;
  };
  std::vector<Blob> blobs;
  for (int i = 0; i < 4; ++i) blobs.push_back({u(random) * w, u(random) * h, 3 + u(random) * w / 4, u(random) * 6});
  raster::Image image;
  image.width = w;
  image.height = h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      bool solid = false;
      for (const Blob& b : blobs) {
        const double dx = x - b.x, dy = y - b.y, a = std::atan2(dy, dx);
        const double r = b.r * (1 + 0.3 * std::sin(5 * a + b.phase));
        if (dx * dx + dy * dy < r * r && dx * dx + dy * dy > r * r / 9) solid = true;
      }
      image.pixels.push_back(solid ? 0xFF000000 : 0);
    }
  }
  Outline o;
  EXPECT_EQ(kestrum::TRACEIMAGE(o, image, {}), kestrum::TraceOutcome::traced);
  return o;
}

// ---- Tests ------------------------------------------------------------------------------

TEST(Simplify, RefusesBadTolerancesAndPointsLeavingTheOutline) {
  const Outline original{{Stroke{{0, 0}, {1, 0.1}, {2, 0}}}};
  for (double t : {std::nan(""), -1.0, -0.0 - 1e-300, -std::numeric_limits<double>::infinity()}) {
    Outline o = original;
    EXPECT_EQ(kestrum::SIMPLIFYOUTLINE(o, t), SimplifyOutcome::badTolerance) << t;
    EXPECT_EQ(o.strokes, original.strokes);
  }
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    Outline o{{Stroke{{0, 0}, {1, bad}, {2, 0}}, Stroke{{5, 5}, {6, 6}}}};
    const Outline before = o;
    EXPECT_EQ(kestrum::SIMPLIFYOUTLINE(o, 1.0), SimplifyOutcome::badPoint);
    EXPECT_EQ(o.strokes.size(), before.strokes.size());
    EXPECT_EQ(o.strokes[1], before.strokes[1]);
  }
  Outline zero = original;
  EXPECT_EQ(kestrum::SIMPLIFYOUTLINE(zero, -0.0), SimplifyOutcome::simplified);  // -0 is zero
}

struct ZeroToleranceCase {
  const char* name;
  Stroke in, out;
};

void PrintTo(const ZeroToleranceCase& c, std::ostream* os) { *os << c.name; }

std::vector<ZeroToleranceCase> zeroToleranceCases() {
  const double tiny = std::ldexp(1.0, -50);  // off the line by far less than rounding in a distance
  return {
      {"collinear run", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 2}}, {{0, 0}, {3, 0}, {3, 2}}},
      {"uneven collinear run", {{0, 0}, {0.5, 0.5}, {3, 3}, {3, 4}}, {{0, 0}, {3, 3}, {3, 4}}},
      {"repeated points", {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 0}, {1, 1}}},
      {"spike stays", {{0, 0}, {2, 0}, {1, 0}, {1, 1}}, {{0, 0}, {2, 0}, {1, 0}, {1, 1}}},
      {"barely bent stays", {{0, 0}, {1, tiny}, {2, 0}}, {{0, 0}, {1, tiny}, {2, 0}}},
      {"closed square with midpoints", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 1}, {0, 0}},
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}},
      {"single point", {{3, 4}}, {{3, 4}}},
      {"zero-length closed", {{3, 4}, {3, 4}, {3, 4}}, {{3, 4}, {3, 4}}},
      {"closed there and back", {{0, 0}, {1, 1}, {0, 0}}, {{0, 0}, {1, 1}, {0, 0}}},
      {"empty", {}, {}},
  };
}

class ZeroTolerance : public ::testing::TestWithParam<ZeroToleranceCase> {};

TEST_P(ZeroTolerance, DropsOnlyPointsOnTheSegmentBetweenTheirNeighbours) {
  const ZeroToleranceCase& c = GetParam();
  Outline o{{c.in}};
  ASSERT_EQ(kestrum::SIMPLIFYOUTLINE(o, 0.0), SimplifyOutcome::simplified) << c.name;
  EXPECT_EQ(o.strokes[0], c.out) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Simplify, ZeroTolerance, ::testing::ValuesIn(zeroToleranceCases()),
                         [](const auto& info) { return vexlo_test::caseName(info.param.name); });

TEST(Simplify, TracedOutlinesAtZeroToleranceAreUnchanged) {
  std::mt19937 random(3);
  for (int round = 0; round < 20; ++round) {
    const Outline traced = tracedMask(random, 12, 9, 50);
    Outline o = traced;
    ASSERT_EQ(kestrum::SIMPLIFYOUTLINE(o, 0.0), SimplifyOutcome::simplified);
    EXPECT_EQ(o.strokes, traced.strokes) << vexlo_test::outlineText(traced);
  }
}

TEST(Simplify, DegenerateStrokesKeepThePromises) {
  const std::vector<std::pair<const char*, Outline>> cases = {
      {"spikes", Outline{{Stroke{{0, 0}, {5, 0}, {2, 0}, {2, 3}, {2, 0.5}, {6, 1}}}}},
      {"closed two points", Outline{{Stroke{{0, 0}, {3, 1}, {0, 0}}}}},
      {"closed three points", Outline{{Stroke{{0, 0}, {3, 1}, {1, 2}, {0, 0}}}}},
      {"zero-length", Outline{{Stroke{{1, 1}, {1, 1}}, Stroke{{1, 1}}, Stroke{}}}},
      {"collinear back and forth", Outline{{Stroke{{0, 0}, {4, 0}, {1, 0}, {3, 0}, {2, 0}}}}},
      {"repeats everywhere", Outline{{Stroke{{0, 0}, {0, 0}, {2, 1}, {2, 1}, {4, 0}, {4, 0}, {0, 0}}}}},
      {"thin ring round a point", Outline{{Stroke{{0, 0}, {4, 0}, {4, 0.25}, {0, 0.25}, {0, 0}}, Stroke{{2, 0.125}}}}},
      // Two paths through (0, 0), one above the other; dropping a point next
      // to it would swing the lower path's ray past the upper's.
      {"paths through a shared point", Outline{{Stroke{{-4, -2}, {-1, 0.25}, {0, 0}, {1, 0.25}, {4, -2}},
                                                  Stroke{{-1, -0.25}, {0, 0}, {1, -0.25}}}}},
      // A hole's corner touches the outer stroke's corner; simplifying either
      // must not make them cross there.
      {"touching at a corner", Outline{{Stroke{{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}, {0, 0}},
                                          Stroke{{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}}}},
  };
  for (const auto& [name, outline] : cases) {
    for (double t : {0.0, 0.1, 0.5, 1.0, 3.0, 100.0, std::numeric_limits<double>::infinity()}) {
      if (std::isinf(t)) {
        Outline o = outline;
        ASSERT_EQ(kestrum::SIMPLIFYOUTLINE(o, t), SimplifyOutcome::simplified);
        if (crossings(outline).empty()) {
          EXPECT_EQ(crossings(o), "") << name;
        }
        continue;
      }
      expectPromisesKept(outline, t, name);
    }
  }
}

// Where two paths pass through one vertex, each path's neighbours may be
// dropped only while the other path's rays stay on one side of it there. The
// segment test alone cannot see this: the swung chord meets the other path
// only at the shared vertex, which is an end of both.
TEST(Simplify, PathsThroughASharedVertexDoNotComeToCross) {
  // Two open strokes through (0, 0). The first arrives from the left by way
  // of (-2, 0.5), a little below the second's ray to (-2, 0.25); dropping
  // that point straightens its ray to due left, above the second's. The
  // second keeps (0, 0), a corner more than 1 from its chord.
  const Outline pair{{Stroke{{-4, 0}, {-2, 0.5}, {0, 0}, {0, 3}}, Stroke{{-2, 0.25}, {0, 0}, {2, 2}}}};
  // The same turned by quarter turns and mirrored, so no direction of the
  // rays is favoured.
  std::vector<std::pair<std::string, Outline>> cases;
  for (int turn = 0; turn < 4; ++turn) {
    for (int mirror = 0; mirror < 2; ++mirror) {
      Outline o = pair;
      for (Stroke& s : o.strokes) {
        for (Point& p : s) {
          for (int k = 0; k < turn; ++k) p = Point{-p.y, p.x};
          if (mirror) p.x = -p.x;
        }
      }
      cases.push_back({"pair turned " + std::to_string(turn) + (mirror ? ", mirrored" : ""), o});
    }
  }
  for (const auto& [name, outline] : cases) {
    ASSERT_EQ(crossings(outline), "") << name;
    for (double t : {0.5, 1.0, 2.0}) {
      // Each stroke simplified alone crosses the other: the case is one.
      Outline apart;
      for (const Stroke& s : outline.strokes) {
        Outline one{{s}};
        ASSERT_EQ(kestrum::SIMPLIFYOUTLINE(one, t), SimplifyOutcome::simplified);
        apart.strokes.push_back(one.strokes[0]);
      }
      EXPECT_NE(crossings(apart), "") << name << ", tolerance " << t;
      expectPromisesKept(outline, t, name);
    }
  }
  // A traced pixel-wide line bending back on itself: its one stroke passes
  // through each corner where two pixels touch diagonally twice, and at
  // tolerance 2 one pass would swing across the other.
  const std::vector<std::string> rows = {"......###", "......#..", ".....#...", "....#....", ".....#...",
                                         "....#....", "...#.#...", "....#....", "...#.....", "..#.#....",
                                         ".#...#...", "......#.#", ".......#."};
  raster::Image image;
  image.width = static_cast<int32_t>(rows[0].size());
  image.height = static_cast<int32_t>(rows.size());
  for (const std::string& r : rows) {
    for (char c : r) image.pixels.push_back(c == '#' ? 0xFF000000 : 0);
  }
  Outline line;
  ASSERT_EQ(kestrum::TRACEIMAGE(line, image, {}), kestrum::TraceOutcome::traced);
  for (double t : {1.0, 1.5, 2.0, 2.5, 3.0}) expectPromisesKept(line, t, "pixel-wide line");
}

TEST(Simplify, RandomRingsNestedClose) {
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    Outline o;
    const Point c{onGrid(50 * (random() % 3)), 20};
    // Rings in touching bands: chords of one easily cut into the next.
    o.strokes.push_back(starRing(random, c, 20, 30, 60));
    o.strokes.push_back(starRing(random, c, 10, 20, 50));
    o.strokes.push_back(starRing(random, c, 2, 10, 30));
    for (double t : {0.5, 2.0, 6.0}) expectPromisesKept(o, t, "rings, round " + std::to_string(round));
    if (HasFailure()) break;
  }
}

TEST(Simplify, RandomOpenStrokesInBands) {
  std::mt19937 random(12);
  for (int round = 0; round < 40; ++round) {
    Outline o;
    for (int band = 0; band < 3; ++band) o.strokes.push_back(bandLine(random, band * 3.0, band * 3.0 + 3.0, 80));
    for (double t : {0.25, 1.0, 2.5}) expectPromisesKept(o, t, "bands, round " + std::to_string(round));
    if (HasFailure()) break;
  }
}

// Open strokes that run one way (in x, in y, or as a staircase in both) are
// left out of the crossing repair when their boxes meet no other stroke's.
// The pass-over must never miss a crossing: strokes whose boxes touch, just
// miss, or lie a tolerance or two apart, some of them not monotone at all.
TEST(Simplify, MonotoneStrokesCloseToOthers) {
  std::mt19937 random(14);
  std::uniform_real_distribution<double> u(0, 1);
  const auto wiggleX = [&](double x0, double y0, double height) {  // strictly one way in x
    Stroke s;
    double x = x0;
    for (int i = 0; i < 60; ++i, x += 0.125 + onGrid(u(random))) s.push_back(Point{x, onGrid(y0 + height * u(random))});
    return s;
  };
  const auto staircase = [&](double x0, double y0) {  // up and right in axis steps
    Stroke s{{x0, y0}};
    Point p{x0, y0};
    for (int i = 0; i < 60; ++i) {
      (i % 2 ? p.x : p.y) += onGrid(0.25 + 2 * u(random));
      s.push_back(p);
    }
    return s;
  };
  for (int round = 0; round < 60; ++round) {
    const double t = std::vector<double>{0.5, 1.0, 2.0}[round % 3];
    // Gaps between the strokes' boxes: overlapping, touching, a grid step,
    // near one and two tolerances.
    const double gap = std::vector<double>{-1.0, 0.0, 1.0 / 1024, t, 2 * t - 1.0 / 1024, 2 * t}[round / 3 % 6];
    Outline o;
    o.strokes.push_back(wiggleX(0, 0, 4));
    const double top = 4;  // the first stroke's box stays below this
    Stroke above = wiggleX(onGrid(u(random) * 4), top + gap, 4);
    if (round % 2) std::reverse(above.begin(), above.end());
    o.strokes.push_back(above);
    // A staircase beside them, and, now and then, a stroke turned along y
    // or one that runs back in x too, whose box meets the others'.
    Stroke stairs = staircase(onGrid(-gap - 2), 0);
    for (Point& p : stairs) p.x -= stairs.back().x - stairs.front().x;
    o.strokes.push_back(stairs);
    if (round % 4 == 1) {
      Stroke alongY = wiggleX(0, 0, 3);
      for (Point& p : alongY) p = Point{p.y + 40 + gap, p.x};
      o.strokes.push_back(alongY);
      o.strokes.push_back(wiggleX(38 + gap, 1, 3));
    }
    if (round % 4 == 3) o.strokes.push_back(merged(Stroke{{10, top + gap}, {30, top - 3}, {20, top + gap + 1}, {5, top - 2}}));
    expectPromisesKept(o, t, "monotone strokes, round " + std::to_string(round));
    if (HasFailure()) break;
  }
}

TEST(Simplify, MonotoneChainsAreTheOnesThatCannotMeetThemselves) {
  struct Case {
    const char* name;
    Stroke points;
    bool monotone;
  };
  const std::vector<Case> cases = {
      {"strictly right, y up and down", {{0, 0}, {1, 5}, {2, -5}, {3, 5}}, true},
      {"strictly down, x back and forth", {{0, 0}, {5, -1}, {-5, -2}, {5, -3}}, true},
      {"staircase up and left", {{0, 0}, {0, 1}, {-1, 1}, {-1, 3}, {-4, 3}}, true},
      {"one point", {{2, 2}}, true},
      {"a vertical step in x, y back and forth", {{0, 0}, {1, 0}, {1, 2}, {1, 1}}, false},
      {"a horizontal step in y, x back and forth", {{0, 0}, {0, 1}, {2, 1}, {1, 1}}, false},
      {"strictly up, x back and forth", {{0, 0}, {1, 1}, {0, 2}}, true},
      {"back and forth in both", {{0, 0}, {1, 1}, {0, 2}, {1, 1.5}}, false},
      {"closed", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, false},
  };
  for (const Case& c : cases) {
    kestrum::geometry::SimplifyWork work;
    work.points = c.points;
    kestrum::geometry::Chain chain;
    chain.first = 0;
    chain.last = static_cast<uint32_t>(c.points.size() - 1);
    chain.closed = c.points.size() > 1 && c.points.front() == c.points.back();
    EXPECT_EQ(kestrum::geometry::monotoneChain(work.points, chain), c.monotone) << c.name;
  }
}

// The repair first tells nearby segments apart by the sides of their ends
// worked out in doubles, and only beyond an error bound. Far from the
// origin those sides round: here a chord from about -2^40 to 2^40 on the
// line y = 3x passes exactly through the end of a short stroke near the
// origin, whose offsets from the chord's ends do not fit in a double. The
// touch must still be found and the chord's middle point kept.
TEST(Simplify, ChordThroughAnEndFarFromTheOriginIsRepaired) {
  std::mt19937 random(21);
  for (int round = 0; round < 64; ++round) {
    const double x1 = -std::ldexp(1.0, 40) - double(random() % 1000), x3 = std::ldexp(1.0, 40) + double(random() % 1000);
    const double x2 = std::ldexp(double(1 + random() % (1u << 20)), -30);
    Outline o;
    // Below the line by 1.5 at its middle point, within tolerance 1 of it.
    o.strokes.push_back(Stroke{{x1, 3 * x1}, {x2 + 8, 3 * x2 + 22.5}, {x3, 3 * x3}});
    // From a point on the line up and away from it.
    o.strokes.push_back(Stroke{{x2, 3 * x2}, {x2 - 0.5, 3 * x2 + 0.5}});
    Outline out = o;
    ASSERT_EQ(kestrum::SIMPLIFYOUTLINE(out, 1.0), SimplifyOutcome::simplified);
    // Off the 1/1024 grid the exact checks here work on, so the touch is
    // asked for directly: the chord alone would touch the short stroke.
    EXPECT_EQ(out.strokes[0].size(), 3u) << "round " << round;
    if (HasFailure()) break;
  }
}

// A stroke that runs out and comes back along the same line: each way
// alone fits one chord, and the two chords would run along each other
// from the tip. Two segments with one end in common are let go without
// the full test only when the other end is clearly off the line; here it
// lies on it, so the overlap must be found and both chords split.
TEST(Simplify, ChordsRunningBackAlongTheirNeighbourAreSplit) {
  std::mt19937 random(22);
  for (int round = 0; round < 48; ++round) {
    const double tip = 8 + random() % 16, back = 1 + random() % static_cast<int>(tip - 2);
    const double out = onGrid(0.25 + 0.5 * (random() % 100) / 100.0), in = onGrid(0.25 + 0.5 * (random() % 100) / 100.0);
    Stroke s{{0, 0}, {tip / 2, out}, {tip, 0}, {(tip + back) / 2, -in}, {back, 0}};
    // Turned a quarter or a half now and then, and sometimes closed.
    for (Point& p : s) {
      if (round % 4 == 1) p = Point{-p.y, p.x};
      if (round % 4 == 2) p = Point{-p.x, -p.y};
    }
    if (round % 3 == 0) s.push_back(s.front());
    expectPromisesKept(Outline{{s}}, 1.0, "out and back, round " + std::to_string(round));
    if (HasFailure()) break;
  }
}

TEST(Simplify, TracedOutlines) {
  std::mt19937 random(13);
  for (int round = 0; round < 25; ++round) {
    const Outline noise = tracedMask(random, 14, 10, 35 + random() % 30);
    for (double t : {0.5, 0.75, 1.5, 4.0}) expectPromisesKept(noise, t, "noise, round " + std::to_string(round));
    const Outline blobs = tracedBlobs(random, 40, 30);
    for (double t : {0.5, 1.0, 2.0}) expectPromisesKept(blobs, t, "blobs, round " + std::to_string(round));
    if (HasFailure()) break;
  }
}

TEST(Simplify, FewerVerticesThanPlainDouglasPeuckerOnSmoothShapes) {
  // On a traced disc the longest-reach pass should beat the reference
  // clearly, not only tie with it.
  raster::Image image;
  image.width = image.height = 200;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) image.pixels.push_back((x - 100) * (x - 100) + (y - 100) * (y - 100) < 90 * 90 ? 0xFF000000 : 0);
  }
  Outline disc;
  ASSERT_EQ(kestrum::TRACEIMAGE(disc, image, {}), kestrum::TraceOutcome::traced);
  Outline o = disc;
  ASSERT_EQ(kestrum::SIMPLIFYOUTLINE(o, 1.0), SimplifyOutcome::simplified);
  const size_t reference = pointCount(referenceDouglasPeucker(disc, 1.0));
  EXPECT_LT(pointCount(o), reference);
  std::printf("disc r=90, tolerance 1: %zu traced, %zu reference, %zu simplified\n", pointCount(disc), reference,
              pointCount(o));
}

TEST(ExactOrientation, AgreesWithIntegerArithmeticNearDegenerateCases) {
  // Points a hair off a line: coordinates 0.5 + k * 2^-53 and the like,
  // where the plain double determinant rounds to the wrong sign or zero.
  // Scaled by 2^60 they are integers, and 128-bit products decide exactly.
  const double u = std::ldexp(1.0, -53);
  std::mt19937 random(5);
  int disagreements = 0, zeros = 0;
  for (int i = 0; i < 20000; ++i) {
    const auto pick = [&](double base) { return base + static_cast<double>(static_cast<int>(random() % 64) - 32) * u; };
    const double ax = pick(0.5), ay = pick(0.5), bx = pick(12.0 / 16), by = pick(12.0 / 16);
    const double cx = pick(24.0 / 16), cy = pick(24.0 / 16);
    const auto scaled = [](double v) { return static_cast<__int128>(std::ldexp(v, 60)); };
    const __int128 det = (scaled(ax) - scaled(cx)) * (scaled(by) - scaled(cy)) - (scaled(ay) - scaled(cy)) * (scaled(bx) - scaled(cx));
    const int expected = (det > 0) - (det < 0);
    zeros += expected == 0;
    disagreements += kestrum::geometry::orient2d(ax, ay, bx, by, cx, cy) != expected;
    disagreements += kestrum::geometry::orient2dExact(ax, ay, bx, by, cx, cy) != expected;
  }
  EXPECT_EQ(disagreements, 0);
  EXPECT_GT(zeros, 0);  // exactly collinear cases were among them
}

}  // namespace
