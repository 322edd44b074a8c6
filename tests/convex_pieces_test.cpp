// CONVEXPIECES on random and adversarial regions: every piece strictly
// convex (exact), within the vertex bound, no two pieces overlapping
// (exact separating edges), their areas adding up to the region's, and
// points on a grid inside some piece exactly when inside the region (even-
// odd), apart from points within 1e-9 (relative) of an edge. Plus the
// refusals: crossing strokes, points that are not finite, too small a bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "geometry/exact_predicates.h"
#include "geometry/pieces_work.h"
#include "geometry/segment_relations.h"
#include "kestrum/geometry.h"
#include "support/case_names.h"
#include "support/shape_helpers.h"

namespace {

using kestrum::Outline;
using kestrum::PiecesOutcome;
using kestrum::PiecesReport;
using kestrum::Point;
using kestrum::Stroke;

int orient(const Point& a, const Point& b, const Point& c) {
  return kestrum::geometry::orient2d(a.x, a.y, b.x, b.y, c.x, c.y);
}

Stroke closed(std::vector<Point> points) {
  points.push_back(points.front());
  return points;
}

// Twice the signed area, summed with compensation so the comparison can be
// tight.
double twiceArea(const Stroke& s) {
  long double sum = 0;
  for (size_t i = 0; i + 1 < s.size(); ++i)
    sum += static_cast<long double>(s[i].x) * s[i + 1].y - static_cast<long double>(s[i + 1].x) * s[i].y;
  return static_cast<double>(sum);
}

bool evenOddInside(const Outline& outline, const Point& p) {
  bool inside = false;
  for (const Stroke& s : outline.strokes) {
    if (s.size() < 2 || !(s.front() == s.back())) continue;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
      const Point& a = s[i];
      const Point& b = s[i + 1];
      if ((a.y > p.y) != (b.y > p.y)) {
        // Crossing left of p: decided exactly by the side of p on a-b.
        const int o = a.y < b.y ? orient(a, b, p) : orient(b, a, p);
        if (o < 0) inside = !inside;  // p right of the upward edge
      }
    }
  }
  return inside;
}

double distanceToSegment(const Point& p, const Point& a, const Point& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Strictly convex pieces' interiors meet unless an edge of one has the whole
// other piece on its outer side (or on its line).
bool overlap(const Stroke& p, const Stroke& q) {
  for (const Stroke* a : {&p, &q}) {
    const Stroke& other = a == &p ? q : p;
    for (size_t i = 0; i + 1 < a->size(); ++i) {
      bool separates = true;
      for (size_t j = 0; j + 1 < other.size() && separates; ++j)
        if (orient((*a)[i], (*a)[i + 1], other[j]) > 0) separates = false;
      if (separates) return false;
    }
  }
  return true;
}

bool insidePiece(const Stroke& piece, const Point& p) {
  for (size_t i = 0; i + 1 < piece.size(); ++i)
    if (orient(piece[i], piece[i + 1], p) < 0) return false;
  return true;
}

// Everything promised about pieces of region, checked; `expectedArea` is the
// region's area.
void checkPieces(const Outline& region, int32_t maxVertices, double expectedArea, const std::string& label,
                 int gridSide = 40) {
  SCOPED_TRACE(label + ", region (shape file text):\n" + vexlo_test::outlineText(region));
  Outline pieces;
  PiecesReport report;
  ASSERT_EQ(kestrum::CONVEXPIECES(pieces, region, maxVertices, report), PiecesOutcome::split)
      << "stroke " << report.stroke << " vertex " << report.vertex << " meets stroke " << report.otherStroke
      << " vertex " << report.otherVertex << " near " << report.where.x << ", " << report.where.y;
  double area = 0.0, scale = 0.0;
  for (const Stroke& s : region.strokes)
    for (const Point& p : s) scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
  for (const Stroke& piece : pieces.strokes) {
    ASSERT_GE(piece.size(), 4u);
    ASSERT_TRUE(piece.front() == piece.back());
    ASSERT_LE(static_cast<int32_t>(piece.size()) - 1, maxVertices);
    const size_t n = piece.size() - 1;
    for (size_t i = 0; i < n; ++i)
      ASSERT_GT(orient(piece[(i + n - 1) % n], piece[i], piece[(i + 1) % n]), 0) << "piece not strictly convex";
    const double a = twiceArea(piece) / 2.0;
    area += a;
  }
  EXPECT_NEAR(area, expectedArea, std::fabs(expectedArea) * 1e-12 + 1e-300) << pieces.strokes.size() << " pieces";
  if (pieces.strokes.size() <= 400) {
    for (size_t i = 0; i < pieces.strokes.size(); ++i)
      for (size_t j = i + 1; j < pieces.strokes.size(); ++j)
        ASSERT_FALSE(overlap(pieces.strokes[i], pieces.strokes[j])) << "pieces " << i << " and " << j << " overlap";
  }
  // The grid over the region's box.
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const Stroke& s : region.strokes)
    for (const Point& p : s) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  const double near = 1e-9 * std::max(scale, 1e-300);
  int disagreements = 0;
  for (int gy = 0; gy <= gridSide; ++gy) {
    for (int gx = 0; gx <= gridSide; ++gx) {
      const Point p{minX + (maxX - minX) * (gx + 0.37) / gridSide, minY + (maxY - minY) * (gy + 0.29) / gridSide};
      bool close = false;
      for (const Stroke& s : region.strokes)
        for (size_t i = 0; i + 1 < s.size() && !close; ++i) close = distanceToSegment(p, s[i], s[i + 1]) <= near;
      if (close) continue;
      bool inPiece = false;
      for (const Stroke& piece : pieces.strokes) inPiece = inPiece || insidePiece(piece, p);
      if (inPiece != evenOddInside(region, p)) ++disagreements;
    }
  }
  EXPECT_EQ(disagreements, 0);
}

// A star: corners at random angles around the centre, random radii. Simple
// by construction. Clockwise on the screen.
Stroke star(std::mt19937& rng, int corners, double cx, double cy, double rMin, double rMax) {
  // Each corner in its own sector, jittered less than half a sector, so no
  // gap between corners reaches half a turn and the centre sees every edge.
  std::uniform_real_distribution<double> jitter(0, 0.45), radius(rMin, rMax);
  std::vector<double> angles(corners);
  for (int i = 0; i < corners; ++i) angles[i] = (i + jitter(rng)) * 2 * M_PI / corners;
  std::vector<Point> points;
  for (double a : angles) {
    const double r = radius(rng);
    points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return closed(points);
}

TEST(ConvexPieces, RandomStarsAtEveryScale) {
  std::mt19937 rng(7);
  for (int round = 0; round < 1500; ++round) {
    const double scale = std::pow(10.0, -6 + (round % 13));  // 1e-6 .. 1e6
    const int corners = 3 + static_cast<int>(rng() % 40);
    Outline region;
    region.strokes.push_back(star(rng, corners, 0.3 * scale, -0.2 * scale, 0.05 * scale, scale));
    const int32_t bound = 3 + static_cast<int32_t>(rng() % 8);
    checkPieces(region, bound, std::fabs(twiceArea(region.strokes[0])) / 2, "star " + std::to_string(round), 12);
    if (HasFatalFailure()) return;
  }
}

// Stars on the integer lattice with corners repeated along their edges at
// exact lattice points: runs of collinear vertices.
// Coordinates far beyond float's range (edge lengths squared near 1e180):
// the longest-first order of joins must still be worked out soundly.
TEST(ConvexPieces, HugeCoordinates) {
  std::mt19937 rng(17);
  for (int round = 0; round < 20; ++round) {
    Outline region;
    region.strokes.push_back(star(rng, 30, 0.3, -0.2, 0.05, 1.0));
    for (Point& p : region.strokes[0]) p = {std::ldexp(p.x, 300), std::ldexp(p.y, 300)};
    checkPieces(region, 8, std::fabs(twiceArea(region.strokes[0])) / 2, "huge star " + std::to_string(round), 12);
    if (HasFatalFailure()) return;
  }
}

TEST(ConvexPieces, LatticeStarsWithCollinearRuns) {
  std::mt19937 rng(11);
  for (int round = 0; round < 800; ++round) {
    const int corners = 3 + static_cast<int>(rng() % 12);
    const Stroke base = star(rng, corners, 0, 0, 5, 30);
    std::vector<Point> points;
    for (size_t i = 0; i + 1 < base.size(); ++i) {
      // Corners on multiples of 12, so every step below lands on the lattice.
      const Point a{12 * std::round(base[i].x), 12 * std::round(base[i].y)};
      const Point b{12 * std::round(base[i + 1].x), 12 * std::round(base[i + 1].y)};
      const int steps = 1 + static_cast<int>(rng() % 4);
      for (int s = 0; s < steps; ++s) points.push_back({a.x + (b.x - a.x) * s / steps, a.y + (b.y - a.y) * s / steps});
    }
    Outline region;
    region.strokes.push_back(closed(points));
    kestrum::StrokeFacts facts;
    ASSERT_TRUE(kestrum::DESCRIBESTROKE(facts, region.strokes[0]));
    if (!facts.simple) continue;  // rounding to the lattice may fold a thin star
    checkPieces(region, 3 + static_cast<int32_t>(rng() % 6), facts.area, "lattice star " + std::to_string(round), 16);
    if (HasFatalFailure()) return;
  }
}

// A square spiral band: long reflex chains.
Stroke spiral(int turns, double width) {
  std::vector<Point> inner, outer;
  double len = 1;
  double x = 0, y = 0;
  const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
  std::vector<Point> path{{0, 0}};
  for (int i = 0; i < turns * 4; ++i) {
    x += dx[i % 4] * len * width * 2;
    y += dy[i % 4] * len * width * 2;
    path.push_back({x, y});
    if (i % 2 == 1) len += 1;
  }
  // Offset the path to both sides by width/2 along axis-aligned legs.
  std::vector<Point> left, right;
  for (size_t i = 0; i < path.size(); ++i) {
    const Point& p = path[i];
    // Corner offsets: the spiral turns the same way at every corner.
    const int d = static_cast<int>(std::min(i, path.size() - 2)) % 4;
    const int dPrev = i == 0 ? d : static_cast<int>(i - 1) % 4;
    const double h = width / 2;
    const double ox = (-dy[d] - dy[dPrev]) * h, oy = (dx[d] + dx[dPrev]) * h;
    const double ox0 = i == 0 || i + 1 == path.size() ? -dy[d] * h : ox;
    const double oy0 = i == 0 || i + 1 == path.size() ? dx[d] * h : oy;
    left.push_back({p.x + ox0, p.y + oy0});
    right.push_back({p.x - ox0, p.y - oy0});
  }
  std::vector<Point> ring(left.begin(), left.end());
  ring.insert(ring.end(), right.rbegin(), right.rend());
  return closed(ring);
}

TEST(ConvexPieces, SpiralsAndCombs) {
  for (int turns : {1, 3, 8, 20}) {
    Outline region;
    region.strokes.push_back(spiral(turns, 1.0));
    kestrum::StrokeFacts facts;
    ASSERT_TRUE(kestrum::DESCRIBESTROKE(facts, region.strokes[0]));
    ASSERT_TRUE(facts.simple) << turns;
    for (int32_t bound : {3, 4, 8, 1000}) checkPieces(region, bound, facts.area, "spiral " + std::to_string(turns), 60);
  }
  for (int teeth : {1, 2, 7, 50}) {
    // Teeth hanging from a bar, with slanted tips.
    std::vector<Point> comb{{0, 0}, {teeth * 4.0, 0}, {teeth * 4.0, 2}};
    for (int t = teeth - 1; t >= 0; --t) {
      comb.push_back({t * 4.0 + 3, 2});
      comb.push_back({t * 4.0 + 2.5, 12});
      comb.push_back({t * 4.0 + 1, 11});
      comb.push_back({t * 4.0 + 1, 2});
    }
    comb.push_back({0, 2});
    Outline region;
    region.strokes.push_back(closed(comb));
    kestrum::StrokeFacts facts;
    ASSERT_TRUE(kestrum::DESCRIBESTROKE(facts, region.strokes[0]));
    for (int32_t bound : {3, 5, 8}) checkPieces(region, bound, facts.area, "comb " + std::to_string(teeth), 50);
  }
}

// Holes in any direction and order, touching the outer stroke and each
// other at points, and lying with a corner on another stroke's edge.
struct HolesCase {
  const char* name;
  std::vector<Stroke> holes;
  double area;
};

void PrintTo(const HolesCase& c, std::ostream* os) { *os << c.name; }

std::vector<HolesCase> holesCases() {
  return {
      {"hole in the middle", {closed({{3, 3}, {3, 7}, {7, 7}, {7, 3}})}, 84},
      {"hole the other way round", {closed({{3, 3}, {7, 3}, {7, 7}, {3, 7}})}, 84},
      {"hole touching a corner", {closed({{0, 0}, {4, 2}, {2, 4}})}, 94},
      {"hole with a corner on an edge", {closed({{5, 0}, {7, 3}, {3, 3}})}, 94},
      {"two holes touching at a point", {closed({{2, 2}, {5, 5}, {2, 5}}), closed({{5, 5}, {8, 5}, {8, 8}})}, 91},
      {"diamond holes corner to corner",
       {closed({{1, 5}, {3, 3}, {5, 5}, {3, 7}}), closed({{5, 5}, {7, 3}, {9, 5}, {7, 7}})},
       84},
      {"hole with an edge along the outer edge", {closed({{2, 0}, {6, 0}, {4, 3}})}, 94},
      {"island inside a hole", {closed({{2, 2}, {8, 2}, {8, 8}, {2, 8}}), closed({{4, 4}, {6, 4}, {6, 6}, {4, 6}})},
       68},
      {"hole with a corner on another hole's edge",
       {closed({{2, 2}, {6, 2}, {6, 4}, {2, 4}}), closed({{4, 4}, {5, 7}, {3, 7}})},
       100 - 8 - 3},
  };
}

class HolesInASquare : public ::testing::TestWithParam<HolesCase> {};

TEST_P(HolesInASquare, SplitIntoConvexPiecesCoveringTheRegion) {
  const HolesCase& c = GetParam();
  const Stroke outer = closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  Outline region;
  region.strokes.push_back(outer);
  for (const Stroke& h : c.holes) region.strokes.push_back(h);
  for (int32_t bound : {3, 4, 8}) checkPieces(region, bound, c.area, c.name, 50);
}

INSTANTIATE_TEST_SUITE_P(ConvexPieces, HolesInASquare, ::testing::ValuesIn(holesCases()),
                         [](const auto& info) { return vexlo_test::caseName(info.param.name); });

TEST(ConvexPieces, SpikesAndZeroAreaStrokesAddNothing) {
  Outline region;
  // A square with a spike out and back along one line from a corner.
  region.strokes.push_back(closed({{0, 0}, {4, 0}, {8, 0}, {4, 0}, {4, 4}, {0, 4}}));
  // A stroke that only goes back and forth.
  region.strokes.push_back(closed({{20, 20}, {30, 20}, {25, 20}}));
  // A single point, closed.
  region.strokes.push_back(Stroke{{40, 40}, {40, 40}});
  checkPieces(region, 8, 16, "spikes", 30);
  Outline flat;
  flat.strokes.push_back(closed({{0, 0}, {5, 5}, {10, 10}}));
  Outline pieces;
  PiecesReport report;
  ASSERT_EQ(kestrum::CONVEXPIECES(pieces, flat, 8, report), PiecesOutcome::split);
  EXPECT_TRUE(pieces.strokes.empty());
}

// Random pixel masks traced: islands touching at corners, holes touching
// each other and their island at corners, islands inside holes.
TEST(ConvexPieces, TracedRandomMasks) {
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    const int w = 2 + static_cast<int>(rng() % 14), h = 2 + static_cast<int>(rng() % 14);
    raster::Image image;
    image.width = w;
    image.height = h;
    int solid = 0;
    const unsigned density = 30 + rng() % 50;
    for (int i = 0; i < w * h; ++i) {
      const bool on = rng() % 100 < density;
      solid += on;
      image.pixels.push_back(on ? 0xFF000000u : 0x00000000u);
    }
    Outline outline;
    ASSERT_EQ(kestrum::TRACEIMAGE(outline, image, {}), kestrum::TraceOutcome::traced);
    checkPieces(outline, 3 + static_cast<int32_t>(rng() % 7), solid, "mask " + std::to_string(round), 2 * std::max(w, h));
    if (HasFatalFailure()) return;
  }
}

// Corners are put in sweep order (by y, then x) by byte passes over keys
// made from the coordinates; the order must be the one a comparison sort
// gives, for negative and positive values, -0 beside +0, rows of equal
// heights and repeated points, on both sides of the size where the byte
// passes take over.
TEST(ConvexPieces, SweepOrderMatchesAComparisonSort) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> wide(-1e6, 1e6);
  const auto sweepLess = [](const Point& p, const Point& q) { return p.y < q.y || (p.y == q.y && p.x < q.x); };
  struct Source {
    const char* name;
    std::function<Point()> next;
  };
  const std::vector<Source> sources = {
      {"wide doubles", [&] { return Point{wide(rng), wide(rng)}; }},
      {"small lattice (rows and repeats)",
       [&] { return Point{double(int(rng() % 9) - 4), double(int(rng() % 7) - 3)}; }},
      {"signed zeros and tiny values",
       [&] {
         const double v[] = {0.0, -0.0, 1e-300, -1e-300, 5e-324, -5e-324, 1.0, -1.0};
         return Point{v[rng() % 8], v[rng() % 8]};
       }},
      {"one height", [&] { return Point{wide(rng), 3.5}; }},
      {"heights that differ only in their last bits",
       [&] { return Point{wide(rng), 1000.0 + std::ldexp(double(rng() % 64), -42)}; }},
  };
  for (const Source& source : sources) {
    for (const size_t n : {0u, 1u, 2u, 50u, 191u, 192u, 193u, 1000u, 7000u}) {
      SCOPED_TRACE(std::string(source.name) + ", " + std::to_string(n) + " points");
      std::vector<Point> points(n);
      for (Point& p : points) p = source.next();
      std::vector<kestrum::geometry::SweepKey> items(n), scratch;
      for (uint32_t i = 0; i < n; ++i) items[i].index = i;
      kestrum::geometry::sortInSweepOrder(items, scratch, points.data());
      std::vector<bool> seen(n, false);
      for (const auto& item : items) {
        ASSERT_LT(item.index, n);
        ASSERT_FALSE(seen[item.index]);
        seen[item.index] = true;
      }
      std::vector<Point> expected = points;
      std::sort(expected.begin(), expected.end(), sweepLess);
      for (size_t i = 0; i < n; ++i) {
        const Point& got = points[items[i].index];
        ASSERT_TRUE(got == expected[i]) << "at " << i << ": " << got.x << ", " << got.y << " instead of "
                                        << expected[i].x << ", " << expected[i].y;
      }
    }
  }
}

// Regions of hundreds and thousands of corners (the sorts' byte passes, the
// working space grown), with small ones between them: working space kept
// from an earlier call must not leak into a later one's answer.
TEST(ConvexPieces, LargeAndSmallRegionsInTurn) {
  std::mt19937 rng(29);
  std::vector<Outline> regions;
  std::vector<double> areas;
  for (const int corners : {2500, 12, 600, 5, 1200, 40}) {
    Outline region;
    region.strokes.push_back(star(rng, corners, 10, -20, 3, 100));
    regions.push_back(region);
    areas.push_back(std::fabs(twiceArea(region.strokes[0])) / 2);
  }
  {
    // A speckled square traced: rows of corners at equal heights, holes.
    raster::Image image;
    image.width = image.height = 48;
    int solid = 0;
    for (int i = 0; i < 48 * 48; ++i) {
      const bool on = rng() % 5 != 0;
      solid += on;
      image.pixels.push_back(on ? 0xFF000000u : 0u);
    }
    Outline traced;
    ASSERT_EQ(kestrum::TRACEIMAGE(traced, image, {}), kestrum::TraceOutcome::traced);
    regions.push_back(traced);
    areas.push_back(solid);
  }
  std::vector<Outline> first(regions.size());
  for (size_t i = 0; i < regions.size(); ++i) {
    checkPieces(regions[i], 8, areas[i], "region " + std::to_string(i), 30);
    if (HasFatalFailure()) return;
    PiecesReport report;
    ASSERT_EQ(kestrum::CONVEXPIECES(first[i], regions[i], 8, report), PiecesOutcome::split);
  }
  // Again in the opposite order: the same pieces.
  for (size_t i = regions.size(); i-- > 0;) {
    Outline again;
    PiecesReport report;
    ASSERT_EQ(kestrum::CONVEXPIECES(again, regions[i], 8, report), PiecesOutcome::split);
    ASSERT_EQ(again.strokes.size(), first[i].strokes.size()) << "region " << i;
    for (size_t k = 0; k < again.strokes.size(); ++k) EXPECT_TRUE(again.strokes[k] == first[i].strokes[k]);
  }
}

TEST(ConvexPieces, ConvexInputStaysOnePiece) {
  Outline region;
  std::vector<Point> octagon;
  for (int i = 0; i < 8; ++i) octagon.push_back({std::cos(i * M_PI / 4) * 10, std::sin(i * M_PI / 4) * 10});
  region.strokes.push_back(closed(octagon));
  Outline pieces;
  PiecesReport report;
  ASSERT_EQ(kestrum::CONVEXPIECES(pieces, region, 8, report), PiecesOutcome::split);
  EXPECT_EQ(pieces.strokes.size(), 1u);
  ASSERT_EQ(kestrum::CONVEXPIECES(pieces, region, 4, report), PiecesOutcome::split);
  EXPECT_EQ(pieces.strokes.size(), 3u);  // 8 corners need at least 3 pieces of 4
}

TEST(ConvexPieces, Refusals) {
  Outline pieces;
  pieces.strokes.push_back(closed({{1, 1}, {2, 1}, {2, 2}}));
  const Outline before = pieces;
  PiecesReport report;
  Outline bowtie;
  bowtie.strokes.push_back(Stroke{{5, 5}, {6, 6}});  // open: skipped
  bowtie.strokes.push_back(closed({{0, 0}, {10, 0}, {0, 10}, {10, 10}}));
  EXPECT_EQ(kestrum::CONVEXPIECES(pieces, bowtie, 8, report), PiecesOutcome::crossing);
  EXPECT_EQ(report.stroke, 1u);
  EXPECT_EQ(report.where.x, 5.0);
  EXPECT_EQ(report.where.y, 5.0);
  EXPECT_EQ(report.openSkipped, 1u);
  // Two strokes crossing each other.
  Outline two;
  two.strokes.push_back(closed({{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
  two.strokes.push_back(closed({{2, 2}, {6, 2}, {6, 6}, {2, 6}}));
  EXPECT_EQ(kestrum::CONVEXPIECES(pieces, two, 8, report), PiecesOutcome::crossing);
  EXPECT_NE(report.stroke, report.otherStroke);

  Outline bad;
  bad.strokes.push_back(closed({{0, 0}, {4, 0}, {4, 4}}));
  bad.strokes.push_back(closed({{0, 0}, {4, 0}, {NAN, 4}}));
  EXPECT_EQ(kestrum::CONVEXPIECES(pieces, bad, 8, report), PiecesOutcome::badPoint);
  EXPECT_EQ(report.stroke, 1u);
  EXPECT_EQ(report.vertex, 2u);
  bad.strokes[1][1].x = INFINITY;
  EXPECT_EQ(kestrum::CONVEXPIECES(pieces, bad, 8, report), PiecesOutcome::badPoint);
  EXPECT_EQ(report.vertex, 1u);
  EXPECT_EQ(kestrum::CONVEXPIECES(pieces, two, 2, report), PiecesOutcome::badMaxVertices);
  ASSERT_EQ(pieces.strokes.size(), before.strokes.size());
  EXPECT_TRUE(pieces.strokes[0] == before.strokes[0]);
}

// Whether the triangulating sweep, given strokes as they are, finds that
// two of their segments meet other than at a shared end.
bool sweepFindsMeeting(const Outline& outline, double* triangleArea = nullptr) {
  kestrum::geometry::RegionGraph graph;
  PiecesReport report;
  kestrum::geometry::buildPlainGraph(graph, outline, report);
  std::vector<kestrum::geometry::Triangle> triangles;
  if (!kestrum::geometry::triangulateRegion(triangles, graph, true)) return true;
  if (triangleArea != nullptr) {
    *triangleArea = 0;
    for (const auto& t : triangles)
      *triangleArea +=
          twiceArea(closed({graph.vertices[t[0]], graph.vertices[t[1]], graph.vertices[t[2]]})) / 2;
  }
  return false;
}

// The same by looking at every pair of segments.
bool anyPairMeets(const Outline& outline) {
  kestrum::geometry::RegionGraph graph;
  PiecesReport report;
  kestrum::geometry::buildPlainGraph(graph, outline, report);
  const auto& e = graph.edges;
  const auto& v = graph.vertices;
  for (size_t i = 0; i < e.size(); ++i)
    for (size_t j = i + 1; j < e.size(); ++j)
      if (kestrum::geometry::segmentsClash(v[e[i].first], v[e[i].second], v[e[j].first], v[e[j].second]))
        return true;
  return false;
}

// Strokes meeting at shared corners only are triangulated as they are;
// any other meeting (a corner inside a segment, segments along each other,
// a crossing), wherever in the sweep it comes, is found.
TEST(ConvexPieces, SweepFindsMeetingSegments) {
  const Stroke outer = closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    bool meet;
    double area;  // when they do not meet
  };
  const std::vector<Case> cases = {
      {"square", {outer}, false, 100},
      {"hole inside", {outer, closed({{3, 3}, {3, 7}, {7, 7}, {7, 3}})}, false, 84},
      {"hole touching a corner", {outer, closed({{0, 0}, {4, 2}, {2, 4}})}, false, 94},
      {"squares corner to corner", {closed({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), closed({{2, 2}, {4, 2}, {4, 4}, {2, 4}})},
       false, 8},
      {"bowtie through a shared corner", {closed({{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}})}, false, 2},
      {"hole corner inside the top edge", {outer, closed({{5, 0}, {7, 3}, {3, 3}})}, true, 0},
      {"hole corner inside the left edge", {outer, closed({{0, 5}, {3, 3}, {3, 7}})}, true, 0},
      {"hole corner inside the bottom edge", {outer, closed({{5, 10}, {3, 7}, {7, 7}})}, true, 0},
      {"hole edge along the outer edge", {outer, closed({{2, 0}, {6, 0}, {4, 3}})}, true, 0},
      {"hole crossing the outer stroke", {outer, closed({{8, 8}, {12, 8}, {12, 9}, {8, 9}})}, true, 0},
      {"hole crossing the bottom edge last", {outer, closed({{4, 9}, {6, 9}, {5, 11}})}, true, 0},
      {"squares sharing an edge", {closed({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), closed({{2, 0}, {4, 0}, {4, 2}, {2, 2}})},
       true, 0},
      {"squares sharing part of an edge", {closed({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), closed({{2, 1}, {4, 1}, {4, 3}, {2, 3}})},
       true, 0},
      {"spike out and back", {closed({{0, 0}, {4, 0}, {8, 0}, {4, 0}, {4, 4}, {0, 4}})}, true, 0},
      {"bowtie crossing", {closed({{0, 0}, {10, 0}, {0, 10}, {10, 10}})}, true, 0},
      {"crossing at the end of a long sweep", {closed({{0, 0}, {4, 0}, {4, 100}, {0, 104}, {4, 104}, {0, 100}})}, true,
       0},
      {"hole corner a hair inside the top edge", {outer, closed({{5, 1e-12}, {7, 3}, {3, 3}})}, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outline outline;
    outline.strokes = c.strokes;
    ASSERT_EQ(anyPairMeets(outline), c.meet);  // the table itself is right
    double area = -1;
    EXPECT_EQ(sweepFindsMeeting(outline, &area), c.meet);
    if (!c.meet && c.area >= 0) {
      EXPECT_EQ(std::fabs(area), c.area);
    }
  }
  // Random strokes on a small lattice, where corners fall on other
  // segments, segments run along each other and cross all the time.
  std::mt19937 rng(11);
  int meeting = 0, rounds = 3000;
  for (int round = 0; round < rounds; ++round) {
    Outline outline;
    const int strokes = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < strokes; ++k) {
      std::vector<Point> points;
      const int n = 3 + static_cast<int>(rng() % 5);
      for (int i = 0; i < n; ++i) points.push_back({double(rng() % 5), double(rng() % 5)});
      outline.strokes.push_back(closed(points));
    }
    const bool expected = anyPairMeets(outline);
    meeting += expected;
    ASSERT_EQ(sweepFindsMeeting(outline), expected)
        << "round " << round << ", outline (shape file text):\n" << vexlo_test::outlineText(outline);
  }
  // Both answers came up often enough for the comparison to mean something.
  EXPECT_GT(meeting, rounds / 10);
  EXPECT_LT(meeting, rounds * 9 / 10);
}

// Crossings are refused with two segments that cross and the place where
// they do, wherever the strokes lie; where a stroke crosses at two places,
// either may be reported.
TEST(ConvexPieces, CrossingsReportedWhereTheyAre) {
  struct Answer {
    size_t stroke, vertex, otherStroke, otherVertex;
    Point where;
  };
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    std::vector<Answer> answers;
  };
  const Stroke outer = closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const std::vector<Case> cases = {
      {"hole crossing the right edge",
       {outer, closed({{8, 4}, {12, 4}, {12, 6}, {8, 6}})},
       {{0, 1, 1, 0, {10, 4}}, {0, 1, 1, 2, {10, 6}}}},
      {"hole crossing out of the bottom",
       {outer, closed({{4, 8}, {6, 8}, {6, 12}})},
       {{0, 2, 1, 1, {6, 10}}, {0, 2, 1, 2, {5, 10}}}},
      {"stroke crossing itself late in the sweep",
       {closed({{0, 0}, {4, 0}, {4, 100}, {0, 104}, {4, 104}, {0, 100}})},
       {{0, 2, 0, 4, {2, 102}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outline outline;
    outline.strokes = c.strokes;
    Outline pieces;
    PiecesReport report;
    ASSERT_EQ(kestrum::CONVEXPIECES(pieces, outline, 8, report), PiecesOutcome::crossing);
    bool known = false;
    for (const Answer& a : c.answers) {
      for (const bool swapped : {false, true}) {
        const size_t s1 = swapped ? a.otherStroke : a.stroke, v1 = swapped ? a.otherVertex : a.vertex;
        const size_t s2 = swapped ? a.stroke : a.otherStroke, v2 = swapped ? a.vertex : a.otherVertex;
        known = known || (report.stroke == s1 && report.vertex == v1 && report.otherStroke == s2 &&
                          report.otherVertex == v2 && report.where == a.where);
      }
    }
    EXPECT_TRUE(known) << "stroke " << report.stroke << " vertex " << report.vertex << " and stroke "
                       << report.otherStroke << " vertex " << report.otherVertex << " at " << report.where.x << ", "
                       << report.where.y;
  }
}

TEST(ConvexPieces, DescribeStroke) {
  kestrum::StrokeFacts f;
  ASSERT_TRUE(kestrum::DESCRIBESTROKE(f, closed({{0, 0}, {4, 0}, {4, 3}})));
  EXPECT_TRUE(f.closed);
  EXPECT_TRUE(f.simple);
  EXPECT_EQ(f.area, 6.0);
  EXPECT_TRUE(f.clockwise);  // y down: right, then down, is clockwise on the screen
  ASSERT_TRUE(kestrum::DESCRIBESTROKE(f, closed({{0, 0}, {4, 3}, {4, 0}})));
  EXPECT_FALSE(f.clockwise);
  ASSERT_TRUE(kestrum::DESCRIBESTROKE(f, closed({{0, 0}, {4, 0}, {0, 4}, {4, 4}})));
  EXPECT_FALSE(f.simple);
  EXPECT_EQ(f.meets.x, 2.0);
  EXPECT_EQ(f.meets.y, 2.0);
  // Touching itself at a point.
  ASSERT_TRUE(kestrum::DESCRIBESTROKE(f, closed({{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}})));
  EXPECT_FALSE(f.simple);
  ASSERT_TRUE(kestrum::DESCRIBESTROKE(f, Stroke{{0, 0}, {1, 1}}));
  EXPECT_FALSE(f.closed);
  EXPECT_FALSE(f.simple);
}

}  // namespace
