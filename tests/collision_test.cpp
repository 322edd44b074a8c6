// Plumb lines, the two point-in-polygon tests, vertex-in-shape collision and
// the drawing of plumb lines.
//
// The fast procedures are also compared bit for bit with plain versions
// written here straight from the rules (a world copy per call, every edge in
// order), on random shapes and points, for each filter kernel the library
// has on this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "kestrum/kestrum.h"
#include "raster/draw.h"
#include "raster/image.h"
#include "support/case_names.h"
#include "support/kernel_levels.h"
#include "support/random_shapes.h"
#include "support/shape_helpers.h"

using kestrum::Polygon;
using kestrum::Vertex;
using vexlo_test::Placement;
using vexlo_test::sameBits;
using vexlo_test::shapeOf;

namespace {

struct Point {
  double x, y;
};

Vertex pt(double x, double y) { return Vertex(x, y, 0, 0); }

const std::vector<Point> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// The square listed from each starting vertex, in both directions: every
// edge takes a turn at being the closing one.
std::vector<std::vector<Point>> squareOrders(const std::vector<Point>& ring) {
  std::vector<std::vector<Point>> out;
  for (int reversed = 0; reversed < 2; ++reversed) {
    std::vector<Point> r = ring;
    if (reversed) std::reverse(r.begin(), r.end());
    for (size_t start = 0; start < r.size(); ++start) {
      std::vector<Point> o(r.begin() + static_cast<long>(start), r.end());
      o.insert(o.end(), r.begin(), r.begin() + static_cast<long>(start));
      out.push_back(o);
    }
  }
  return out;
}

std::string describe(const std::vector<Point>& ring) {
  std::ostringstream s;
  for (const Point& p : ring) s << "(" << p.x << "," << p.y << ")";
  return s.str();
}

// ---- Plain versions of the rules, over world copies -----------------------------

struct Box {
  double minX, maxX, minY, maxY;
};

std::unique_ptr<Vertex[]> worldOf(const Polygon& p) { return std::unique_ptr<Vertex[]>(kestrum::APPLYTRANSFORMATION(p)); }

Box plainPlumbLines(const Polygon& shape) {
  auto w = worldOf(shape);
  Box b{w[0].x, w[0].x, w[0].y, w[0].y};
  for (int i = 1; i < shape.vertexCount; ++i) {
    if (w[i].x < b.minX) b.minX = w[i].x;
    if (w[i].x > b.maxX) b.maxX = w[i].x;
    if (w[i].y < b.minY) b.minY = w[i].y;
    if (w[i].y > b.maxY) b.maxY = w[i].y;
  }
  return b;
}

int32_t plainPointInPolygon(const Polygon& shape, const Vertex& point) {
  auto w = worldOf(shape);
  int32_t result = 0;
  int j = shape.vertexCount - 1;
  for (int i = 0; i < shape.vertexCount; ++i) {
    const Vertex& a = w[i];
    const Vertex& b = w[j];
    if ((a.y < point.y && b.y >= point.y) || (b.y < point.y && a.y >= point.y)) {
      const double t = (point.y - a.y) / (b.y - a.y);
      const double x = (b.x - a.x) * t + a.x;
      if (x < point.x) result = result == 0 ? -1 : 0;
    }
    j = i;
  }
  return result;
}

int32_t plainInPoly(const Polygon& shape, const Vertex& point) {
  auto w = worldOf(shape);
  int counter = 0;
  for (int i = 0; i < shape.vertexCount; ++i) {
    const Vertex& a = w[i];
    const Vertex& b = w[i + 1 == shape.vertexCount ? 0 : i + 1];
    double x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
    if (y1 > y2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    if (y1 <= point.y && point.y <= y2 && (x1 > point.x || x2 > point.x)) {
      if (x1 == x2) {
        ++counter;
      } else {
        const double m = (y2 - y1) / (x2 - x1);
        const double x = (point.y - y1) / m + x1;  // NaN for a horizontal edge: never greater
        if (x > point.x) ++counter;
      }
    }
  }
  return counter % 2;
}

bool plainBoxesOverlap(const Box& a, const Box& b) {
  auto in = [](double v, double lo, double hi) { return lo <= v && v <= hi; };
  const bool x = in(a.minX, b.minX, b.maxX) || in(a.maxX, b.minX, b.maxX) || in(b.minX, a.minX, a.maxX) ||
                 in(b.maxX, a.minX, a.maxX);
  const bool y = in(a.minY, b.minY, b.maxY) || in(a.maxY, b.minY, b.maxY) || in(b.minY, a.minY, a.maxY) ||
                 in(b.maxY, a.minY, a.maxY);
  return x && y;
}

int32_t plainTestCollision(const Polygon& first, const Polygon& second) {
  if (!plainBoxesOverlap(plainPlumbLines(first), plainPlumbLines(second))) return 0;
  auto w = worldOf(second);
  for (int i = 0; i < second.vertexCount; ++i) {
    if (plainPointInPolygon(first, w[i]) != 0) return 1;
  }
  return 0;
}

// ---- Point in polygon: the square's boundary -----------------------------------

struct SquareCase {
  Point p;
  int32_t pointInPolygon;
  int32_t inPoly;
};

const SquareCase kSquareCases[] = {
    {{5, 5}, -1, 1},   {{15, 5}, 0, 0},    {{0, 5}, 0, 1},    // side at the smallest x
    {{10, 5}, -1, 0},  {{5, 0}, 0, 1},     {{5, 10}, -1, 1},  // side at the largest x, bottom, top
    {{0, 0}, 0, 1},    {{10, 0}, 0, 0},    {{10, 10}, -1, 0}, {{0, 10}, 0, 1},  // corners
    {{-5, 0}, 0, 0},   // left of the square at its bottom: both vertical sides count
    {{-5, 10}, 0, 0},  // the same at its top; the horizontal top edge does not count
    {{-5, 5}, 0, 0},   {{5, -5}, 0, 0},    {{5, 15}, 0, 0},   {{1e-300, 5}, -1, 1},
};

TEST(PointInPolygon, SquareBoundaryRulesInEveryVertexOrder) {
  // Stored as is, and stored halved and shifted so that the placement
  // (scale 2, origin (-6, 4)) puts it on the same world square exactly.
  const Placement placements[] = {{}, {-6, 4, 0, 2}};
  for (const Placement& at : placements) {
    for (std::vector<Point> ring : squareOrders(kSquare)) {
      for (Point& v : ring) v = {(v.x - at.x) / at.scale, (v.y - at.y) / at.scale};
      const Polygon square = shapeOf(ring, at);
      for (const SquareCase& c : kSquareCases) {
        const Vertex p = pt(c.p.x, c.p.y);
        EXPECT_EQ(kestrum::POINTINPOLYGON(square, p), c.pointInPolygon)
            << "(" << c.p.x << "," << c.p.y << ") stored " << describe(ring) << " scale " << at.scale;
        EXPECT_EQ(kestrum::INPOLY(square, p), c.inPoly)
            << "(" << c.p.x << "," << c.p.y << ") stored " << describe(ring) << " scale " << at.scale;
        // The plain versions agree with the table, so the random comparison
        // below checks against the right thing.
        EXPECT_EQ(plainPointInPolygon(square, p), c.pointInPolygon);
        EXPECT_EQ(plainInPoly(square, p), c.inPoly);
      }
    }
  }
}

TEST(PointInPolygon, HonoursRotationScaleAndOrigin) {
  // A bar along x from 5 to 15, 2 high. Turned by +90 degrees it stands on
  // the positive y axis (a positive angle takes +x to +y), by -90 on the
  // negative one; scale and origin then stretch and move it.
  const std::vector<Point> bar = {{5, -1}, {15, -1}, {15, 1}, {5, 1}};
  const double q = std::numbers::pi / 2;
  struct Case {
    Placement at;
    Point p;
    bool inside;
  };
  const Case cases[] = {
      {{0, 0, q, 1}, {0, 10}, true},       {{0, 0, q, 1}, {0, -10}, false},
      {{0, 0, q, 1}, {10, 0}, false},      // where the bar lies unturned
      {{0, 0, -q, 1}, {0, -10}, true},     {{0, 0, -q, 1}, {0, 10}, false},
      {{100, 50, q, 2}, {100, 75}, true},  // y from 60 to 80 at scale 2
      {{100, 50, q, 2}, {100, 57}, false},  // inside the bar at scale 1 only
      {{100, 50, q, 1}, {100, 57}, true},  {{100, 50, q, 2}, {0, 10}, false},  // not at the origin
  };
  for (const Case& c : cases) {
    const Polygon shape = shapeOf(bar, c.at);
    const Vertex p = pt(c.p.x, c.p.y);
    EXPECT_EQ(kestrum::POINTINPOLYGON(shape, p), c.inside ? -1 : 0)
        << "angle " << c.at.angle << " scale " << c.at.scale << " at (" << c.p.x << "," << c.p.y << ")";
    EXPECT_EQ(kestrum::INPOLY(shape, p), c.inside ? 1 : 0)
        << "angle " << c.at.angle << " scale " << c.at.scale << " at (" << c.p.x << "," << c.p.y << ")";
  }
}

TEST(PointInPolygon, ZeroLengthEdgesCountOnlyForInPolyByTheVerticalRule) {
  // The square with its vertex (10, 0) repeated: a zero-length edge on the
  // bottom line. POINTINPOLYGON never sees it cross; INPOLY counts it once
  // for a point at its height to its left.
  const Polygon doubled = shapeOf({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}});
  for (const SquareCase& c : kSquareCases) {
    EXPECT_EQ(kestrum::POINTINPOLYGON(doubled, pt(c.p.x, c.p.y)), c.pointInPolygon)
        << "(" << c.p.x << "," << c.p.y << ")";
  }
  struct Case {
    Point p;
    int32_t inPoly;
  };
  const Case cases[] = {
      {{5, 0}, 0},    // bottom, zero-length, right side: 2 (the square alone gives 1)
      {{0, 0}, 0},    // the same three
      {{-5, 0}, 1},   // and the left side: 3
      {{10, 0}, 0},   // nothing strictly to the right
      {{5, 5}, 1},    // away from that height nothing changes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kestrum::INPOLY(doubled, pt(c.p.x, c.p.y)), c.inPoly) << "(" << c.p.x << "," << c.p.y << ")";
  }

  // One vertex: its closing edge runs to itself.
  const Polygon dot = shapeOf({{4, 2}});
  const Case dotCases[] = {{{3, 2}, 1}, {{4, 2}, 0}, {{5, 2}, 0}, {{3, 2.5}, 0}};
  for (const Case& c : dotCases) {
    EXPECT_EQ(kestrum::INPOLY(dot, pt(c.p.x, c.p.y)), c.inPoly) << "(" << c.p.x << "," << c.p.y << ")";
    EXPECT_EQ(kestrum::POINTINPOLYGON(dot, pt(c.p.x, c.p.y)), 0);
  }
}

TEST(PointInPolygon, HorizontalEdgesAtThePointsHeight) {
  // A block with a tower on it: two horizontal runs at height 5, on either
  // side of the tower's foot (14, 5)-(6, 5), which is no edge. INPOLY counts
  // each vertex at the point's height within both of its edges and never a
  // horizontal run; where a counted run would flip the answer, it says so.
  const Polygon stairs = shapeOf({{0, 0}, {20, 0}, {20, 5}, {14, 5}, {14, 10}, {6, 10}, {6, 5}, {0, 5}});
  struct Case {
    Point p;
    int32_t pointInPolygon, inPoly;
  };
  const Case cases[] = {
      {{-3, 5}, 0, 0},   // four vertical edges reach height 5 right of it
      {{3, 5}, -1, 1},   // on the left run: three of them
      {{10, 5}, -1, 0},  // inside, on the tower's foot: (20,0)-(20,5) and (14,5)-(14,10); a counted run makes 3
      {{17, 5}, -1, 1},  // on the right run: (20,0)-(20,5) only; a counted run makes 2
      {{10, 7}, -1, 1},  // in the tower
  };
  for (const Case& c : cases) {
    const Vertex p = pt(c.p.x, c.p.y);
    EXPECT_EQ(kestrum::POINTINPOLYGON(stairs, p), c.pointInPolygon) << "(" << c.p.x << "," << c.p.y << ")";
    EXPECT_EQ(kestrum::INPOLY(stairs, p), c.inPoly) << "(" << c.p.x << "," << c.p.y << ")";
    EXPECT_EQ(plainPointInPolygon(stairs, p), c.pointInPolygon);
    EXPECT_EQ(plainInPoly(stairs, p), c.inPoly);
  }
}

TEST(PointInPolygon, NeverDividesByZero) {
  const Polygon stairs = shapeOf({{0, 0}, {20, 0}, {20, 5}, {14, 5}, {14, 10}, {6, 10}, {6, 5}, {0, 5}});
  std::feclearexcept(FE_ALL_EXCEPT);
  for (double y : {0.0, 5.0, 10.0}) {
    for (double x : {-1.0, 3.0, 10.0, 17.0, 25.0}) kestrum::POINTINPOLYGON(stairs, pt(x, y));
  }
  EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
}

// ---- Plumb lines ---------------------------------------------------------------------

void setPlumb(Polygon& p, double v) { p.plumbMinX = p.plumbMaxX = p.plumbMinY = p.plumbMaxY = v; }

void expectPlumb(const Polygon& p, Box b, const std::string& what) {
  EXPECT_TRUE(sameBits(p.plumbMinX, b.minX)) << what << " minX " << p.plumbMinX << " vs " << b.minX;
  EXPECT_TRUE(sameBits(p.plumbMaxX, b.maxX)) << what << " maxX " << p.plumbMaxX << " vs " << b.maxX;
  EXPECT_TRUE(sameBits(p.plumbMinY, b.minY)) << what << " minY " << p.plumbMinY << " vs " << b.minY;
  EXPECT_TRUE(sameBits(p.plumbMaxY, b.maxY)) << what << " maxY " << p.plumbMaxY << " vs " << b.maxY;
}

TEST(PlumbLines, AreTheWorldExtentsOfEveryVertex) {
  Polygon square = shapeOf(kSquare);
  kestrum::UPDATEPLUMBLINES(square);
  expectPlumb(square, {0, 10, 0, 10}, "square");

  // One vertex: a zero-width box at its world position.
  Polygon dot = shapeOf({{3, 4}}, {10, 20, 0, 2});
  kestrum::UPDATEPLUMBLINES(dot);
  expectPlumb(dot, {16, 16, 28, 28}, "one vertex");

  // Turned, scaled and moved, with the extreme vertices pen-up: every vertex
  // counts, in world coordinates.
  Polygon turned = shapeOf({{-3, 1}, {4, -2}, {0.5, 6}, {2, 2}}, {40, -7, 2.1, 1.7});
  turned.vertices[0].penUp = 1;
  turned.vertices[2].penUp = 1;
  kestrum::UPDATEPLUMBLINES(turned);
  expectPlumb(turned, plainPlumbLines(turned), "turned");
  EXPECT_LT(turned.plumbMinX, turned.plumbMaxX);
}

TEST(PlumbLines, IntersectionIsClosedOnBothAxesAndRefreshesBoth) {
  struct Case {
    Point move;
    int32_t expected;
  };
  const Case cases[] = {
      {{10, 0}, 1},   {{10.5, 0}, 0},  {{5, 20}, 0},  // touching counts; x overlapping alone does not
      {{0, -10}, 1},  {{-10, -10}, 1},               // touching along y, and at one corner only
      {{3, 3}, 1},    {{-10.5, 0}, 0}, {{0, 10.5}, 0}, {{2, 2}, 1},
  };
  for (const Case& c : cases) {
    for (int order = 0; order < 2; ++order) {
      Polygon square = shapeOf(kSquare);
      Polygon moved = shapeOf(kSquare, {c.move.x, c.move.y, 0, 1});
      setPlumb(square, -99);
      setPlumb(moved, -99);
      const int32_t got = order == 0 ? kestrum::PLUMBLINEINTERSECTION(square, moved)
                                     : kestrum::PLUMBLINEINTERSECTION(moved, square);
      EXPECT_EQ(got, c.expected) << "moved by (" << c.move.x << "," << c.move.y << ") order " << order;
      expectPlumb(square, {0, 10, 0, 10}, "square");
      expectPlumb(moved, {c.move.x, c.move.x + 10, c.move.y, c.move.y + 10}, "moved square");
    }
  }
  // A box inside another: no end of the outer lies within the inner, but the
  // inner's ends lie within the outer.
  Polygon big = shapeOf({{-50, -50}, {50, -50}, {50, 50}});
  Polygon small = shapeOf({{1, 1}, {2, 1}, {2, 2}});
  EXPECT_EQ(kestrum::PLUMBLINEINTERSECTION(big, small), 1);
  EXPECT_EQ(kestrum::PLUMBLINEINTERSECTION(small, big), 1);
}

// ---- Collision ------------------------------------------------------------------------

struct CollisionCase {
  const char* what;
  std::vector<Point> first;
  Placement firstAt;
  std::vector<Point> second;
  Placement secondAt;
  int32_t expected;
};

void PrintTo(const CollisionCase& c, std::ostream* os) { *os << c.what; }

constexpr double kEighthTurn = std::numbers::pi / 4;

const CollisionCase kCollisionCases[] = {
    {"small triangle inside the square", kSquare, {}, {{4, 4}, {6, 4}, {5, 6}}, {}, 1},
    {"square against the triangle inside it", {{4, 4}, {6, 4}, {5, 6}}, {}, kSquare, {}, 0},
    {"plus sign, bars first way", {{-20, -2}, {20, -2}, {20, 2}, {-20, 2}}, {},
     {{-2, -20}, {2, -20}, {2, 20}, {-2, 20}}, {}, 0},
    {"plus sign, other way", {{-2, -20}, {2, -20}, {2, 20}, {-2, 20}}, {},
     {{-20, -2}, {20, -2}, {20, 2}, {-20, 2}}, {}, 0},
    {"boxes overlap, shapes apart", {{0, 0}, {10, 0}, {0, 10}}, {}, {{8, 8}, {9, 8}, {9, 9}, {8, 9}}, {}, 0},
    {"only the last vertex inside", kSquare, {}, {{20, 20}, {30, 20}, {5, 5}}, {}, 1},
    {"triangle moved inside by its origin", kSquare, {}, {{0, 0}, {2, 0}, {0, 2}}, {4, 4, 0, 1}, 1},
    {"triangle moved away by its origin", kSquare, {}, {{0, 0}, {2, 0}, {0, 2}}, {40, 40, 0, 1}, 0},
    {"far apart", kSquare, {}, kSquare, {100, 0, 0, 1}, 0},
    // The square turned by 45 degrees about its centre: a diamond reaching
    // 7.07 from (5, 5) along the axes.
    {"point below the square, inside the diamond", {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, {5, 5, kEighthTurn, 1},
     {{5, -1}}, {}, 1},
    {"point in the square's corner, outside the diamond", {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}},
     {5, 5, kEighthTurn, 1}, {{0.5, 0.5}}, {}, 0},
    {"scaled first shape", kSquare, {0, 0, 0, 3}, {{25, 25}}, {}, 1},
    // On the sides at the largest and smallest y, by POINTINPOLYGON's rule.
    {"vertex on the side at the largest y", kSquare, {}, {{5, 10}}, {}, 1},
    {"vertex on the side at the smallest y", kSquare, {}, {{5, 0}}, {}, 0},
    {"vertex on the side at the largest x", kSquare, {}, {{10, 5}}, {}, 1},
};

class Collision : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(Collision, TestsTheSecondShapesVerticesAgainstTheFirstOnly) {
  const CollisionCase& c = GetParam();
  Polygon first = shapeOf(c.first, c.firstAt);
  Polygon second = shapeOf(c.second, c.secondAt);
  EXPECT_EQ(kestrum::TESTCOLLISION(first, second), c.expected) << c.what;
  EXPECT_EQ(plainTestCollision(first, second), c.expected) << c.what;
  // Both shapes' plumb lines were refreshed, whichever way it went.
  expectPlumb(first, plainPlumbLines(first), c.what);
  expectPlumb(second, plainPlumbLines(second), c.what);
}

INSTANTIATE_TEST_SUITE_P(Cases, Collision, ::testing::ValuesIn(kCollisionCases),
                         [](const auto& info) { return vexlo_test::caseName(info.param.what); });

TEST(EmptyShapes, AreOutsideEverythingAndKeepTheirPlumbLines) {
  Polygon empty;
  setPlumb(empty, 5.0);  // would overlap the square if it were read
  Polygon square = shapeOf(kSquare);
  setPlumb(square, -1);

  EXPECT_EQ(kestrum::POINTINPOLYGON(empty, pt(0, 0)), 0);
  EXPECT_EQ(kestrum::INPOLY(empty, pt(0, 0)), 0);
  kestrum::UPDATEPLUMBLINES(empty);
  expectPlumb(empty, {5, 5, 5, 5}, "after refresh");

  EXPECT_EQ(kestrum::PLUMBLINEINTERSECTION(empty, square), 0);
  EXPECT_EQ(kestrum::PLUMBLINEINTERSECTION(square, empty), 0);
  EXPECT_EQ(kestrum::TESTCOLLISION(empty, square), 0);
  EXPECT_EQ(kestrum::TESTCOLLISION(square, empty), 0);
  EXPECT_EQ(kestrum::PLUMBLINEINTERSECTION(empty, empty), 0);
  expectPlumb(empty, {5, 5, 5, 5}, "after intersection and collision");
  expectPlumb(square, {0, 10, 0, 10}, "the other shape is still refreshed");
}

// ---- Drawing the plumb lines ------------------------------------------------------

struct Canvas {
  raster::Image image = raster::makeImage(40, 30);
  kestrum::RenderTarget target;
  Canvas() { target.destination = &image; }
  uint32_t at(int x, int y) const { return image.pixels[static_cast<size_t>(y) * image.width + x]; }
  std::vector<std::pair<int, int>> drawn() const {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (at(x, y) != raster::kMaskColour) out.push_back({x, y});
    return out;
  }
};

TEST(RenderPlumbLines, DrawsTheSidesAtTheSmallestXAndYInTwoOpaqueColours) {
  Canvas canvas;
  Polygon shape = shapeOf({{1, 1}});
  // Drawn as they stand: coordinates narrowed and rounded half away from zero.
  shape.plumbMinX = 4.5;   // column 5
  shape.plumbMaxX = 19.6;  // column 20
  shape.plumbMinY = 3.4;   // row 3
  shape.plumbMaxY = 11.5;  // row 12
  kestrum::RANDOMIZE(11);
  kestrum::RENDERPLUMLINES(canvas.target, shape);

  const uint32_t horizontal = canvas.at(5, 3);  // the second line is drawn over the first's end
  const uint32_t vertical = canvas.at(5, 12);
  EXPECT_EQ(horizontal >> 24, 0xFFu);
  EXPECT_EQ(vertical >> 24, 0xFFu);
  EXPECT_NE(horizontal, vertical);
  std::vector<std::pair<int, int>> expected;
  for (int y = 3; y <= 12; ++y) expected.push_back({5, y});
  for (int x = 6; x <= 20; ++x) expected.push_back({x, 3});
  std::sort(expected.begin(), expected.end(), [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
  EXPECT_EQ(canvas.drawn(), expected);
  for (int y = 4; y <= 12; ++y) EXPECT_EQ(canvas.at(5, y), vertical) << y;
  for (int x = 5; x <= 20; ++x) EXPECT_EQ(canvas.at(x, 3), horizontal) << x;
  EXPECT_EQ(raster::penPosition().x, 19.6f);
  EXPECT_EQ(raster::penPosition().y, 3.4f);
  // No refresh happened.
  EXPECT_EQ(shape.plumbMinX, 4.5);
}

TEST(RenderPlumbLines, SameSeedSameColours) {
  Polygon shape = shapeOf(kSquare, {10, 5, 0, 1});
  kestrum::UPDATEPLUMBLINES(shape);
  Canvas a, b, c;
  kestrum::RANDOMIZE(2024);
  kestrum::RENDERPLUMLINES(a.target, shape);
  kestrum::RANDOMIZE(2024);
  kestrum::RENDERPLUMLINES(b.target, shape);
  kestrum::RANDOMIZE(2025);
  kestrum::RENDERPLUMLINES(c.target, shape);
  EXPECT_EQ(a.image.pixels, b.image.pixels);
  EXPECT_NE(a.image.pixels, c.image.pixels);
}

TEST(RenderPlumbLines, EveryChannelIsDrawnFromTheWholeRange) {
  Polygon shape = shapeOf({{0, 0}, {3, 3}});
  kestrum::UPDATEPLUMBLINES(shape);
  kestrum::RANDOMIZE(5);
  uint32_t lowest[3] = {255, 255, 255}, highest[3] = {0, 0, 0};
  for (int i = 0; i < 200; ++i) {
    Canvas canvas;
    kestrum::RENDERPLUMLINES(canvas.target, shape);
    for (uint32_t colour : {canvas.at(0, 3), canvas.at(3, 0)}) {
      ASSERT_EQ(colour >> 24, 0xFFu);
      for (int ch = 0; ch < 3; ++ch) {
        const uint32_t v = (colour >> (16 - 8 * ch)) & 0xFF;
        lowest[ch] = std::min(lowest[ch], v);
        highest[ch] = std::max(highest[ch], v);
      }
    }
  }
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_LT(lowest[ch], 16u) << "channel " << ch;
    EXPECT_GT(highest[ch], 239u) << "channel " << ch;
  }
}

TEST(RenderPlumbLines, NeverRefreshedShapeDrawsOnlyTheOrigin) {
  // Its vertices lie elsewhere, but its plumb fields are still the defaults.
  const Polygon withVertices = shapeOf({{30, 20}, {35, 25}}, {3, 3, 0, 1});
  const Polygon empty;
  for (const Polygon* shape : {&withVertices, &empty}) {
    Canvas canvas;
    raster::setPenPosition(9, 9);
    kestrum::RENDERPLUMLINES(canvas.target, *shape);
    EXPECT_EQ(canvas.drawn(), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(canvas.at(0, 0) >> 24, 0xFFu);
    EXPECT_EQ(raster::penPosition().x, 0.0f);
    EXPECT_EQ(raster::penPosition().y, 0.0f);
  }
}

// ---- The fast procedures against the plain ones -----------------------------------

// A random shape with its world copy's vertices, edge midpoints and heights
// as points worth testing, besides uniform ones.
struct RandomCase {
  Polygon shape;
  std::vector<Vertex> points;
};

class Generator : public vexlo_test::RandomSource {
 public:
  using RandomSource::RandomSource;

  // Star-like shapes of any size with a random placement, or small shapes
  // on an integer grid (many horizontal, vertical and zero-length edges and
  // points exactly on them), now and then with a non-finite coordinate.
  RandomCase next() {
    static const int kSizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 63, 64, 65, 100, 127, 128, 129, 257, 1000};
    RandomCase c;
    std::vector<Point> ring;
    Placement at;
    const bool grid = chance(0.4);
    const int n = grid ? integer(1, 40) : kSizes[integer(0, static_cast<int>(std::size(kSizes)) - 1)];
    if (grid) {
      for (int i = 0; i < n; ++i) ring.push_back({double(integer(-4, 4)), double(integer(-4, 4))});
      at = {double(integer(-3, 3)), double(integer(-3, 3)), 0.0, chance(0.5) ? 1.0 : 2.0};
    } else {
      for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n + uniform(0, 0.5 / n);
        const double r = uniform(0.2, 1.0);
        ring.push_back({r * std::cos(a), r * std::sin(a)});
      }
      at = {uniform(-500, 500), uniform(-500, 500), chance(0.1) ? 0.0 : uniform(-4, 4),
            chance(0.1) ? 1.0 : uniform(0.1, 40)};
      if (chance(0.05)) at.scale = chance(0.5) ? -at.scale : 0.0;  // mirrored, or collapsed to the origin
    }
    if (chance(0.03)) {
      const double odd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
      Point& p = ring[static_cast<size_t>(integer(0, n - 1))];
      (chance(0.5) ? p.x : p.y) = odd[integer(0, 2)];
    }
    c.shape = shapeOf(ring, at);
    for (int i = 0; i < n; ++i) c.shape.vertices[i].penUp = integer(0, 1);

    std::unique_ptr<Vertex[]> w(kestrum::APPLYTRANSFORMATION(c.shape));
    double minX = w[0].x, maxX = w[0].x, minY = w[0].y, maxY = w[0].y;
    for (int i = 0; i < n; ++i) {
      minX = std::min(minX, w[i].x), maxX = std::max(maxX, w[i].x);
      minY = std::min(minY, w[i].y), maxY = std::max(maxY, w[i].y);
    }
    if (!std::isfinite(minX + maxX + minY + maxY)) minX = -10, maxX = 10, minY = -10, maxY = 10;
    const double padX = (maxX - minX) * 0.1 + 1, padY = (maxY - minY) * 0.1 + 1;
    for (int k = 0; k < 24; ++k) {
      const int i = integer(0, n - 1);
      const Vertex& a = w[i];
      const Vertex& b = w[i + 1 == n ? 0 : i + 1];
      switch (integer(0, 4)) {
        case 0: c.points.push_back(pt(uniform(minX - padX, maxX + padX), uniform(minY - padY, maxY + padY))); break;
        case 1: c.points.push_back(pt(a.x, a.y)); break;  // on a vertex
        case 2: c.points.push_back(pt(uniform(minX - padX, maxX + padX), a.y)); break;  // at a vertex's height
        case 3: {  // on an edge, or next to it by a rounding
          const double t = chance(0.3) ? 0.5 : uniform(0, 1);
          c.points.push_back(pt(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t));
          break;
        }
        default:
          if (grid) {
            c.points.push_back(pt(integer(-20, 20) / 2.0, integer(-20, 20) / 2.0));
          } else {
            c.points.push_back(pt(uniform(minX - padX, maxX + padX), uniform(minY - padY, maxY + padY)));
          }
      }
    }
    return c;
  }
};

class FastEqualsPlain : public vexlo_test::AtKernelLevel {};

TEST_P(FastEqualsPlain, PointInPolygonAndInPolyOnRandomShapesAndPoints) {
  Generator gen(0xC0111DE + static_cast<uint64_t>(GetParam()));
  int compared = 0, mismatches = 0;
  for (int s = 0; s < 300; ++s) {
    const RandomCase c = gen.next();
    for (const Vertex& p : c.points) {
      const int32_t fastPip = kestrum::POINTINPOLYGON(c.shape, p), plainPip = plainPointInPolygon(c.shape, p);
      const int32_t fastIn = kestrum::INPOLY(c.shape, p), plainIn = plainInPoly(c.shape, p);
      ++compared;
      if (fastPip != plainPip || fastIn != plainIn) {
        if (++mismatches <= 5) {
          ADD_FAILURE() << "shape " << s << " (" << c.shape.vertexCount << " vertices, angle " << c.shape.angle
                        << ") point (" << p.x << "," << p.y << "): POINTINPOLYGON " << fastPip << " vs "
                        << plainPip << ", INPOLY " << fastIn << " vs " << plainIn << "\n"
                        << vexlo_test::shapeText(c.shape);
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << compared;
}

TEST_P(FastEqualsPlain, PlumbLinesAndCollisionOnRandomPairs) {
  Generator gen(0xB0C5 + static_cast<uint64_t>(GetParam()));
  int mismatches = 0;
  for (int s = 0; s < 400; ++s) {
    RandomCase a = gen.next();
    RandomCase b = gen.next();
    // Bring b near a often enough that boxes overlap and vertices fall inside.
    if (gen.chance(0.8)) {
      const Vertex anchor = kestrum::READVERTEXREALPOSITION(a.shape, 0);
      b.shape.x = anchor.x + gen.uniform(-2, 2) * a.shape.scale;
      b.shape.y = anchor.y + gen.uniform(-2, 2) * a.shape.scale;
      b.shape.scale = a.shape.scale * gen.uniform(0.1, 1.5);
    }
    const int32_t plain = plainTestCollision(a.shape, b.shape);
    const int32_t fast = kestrum::TESTCOLLISION(a.shape, b.shape);
    if (fast != plain && ++mismatches <= 5) {
      ADD_FAILURE() << "pair " << s << ": TESTCOLLISION " << fast << " vs " << plain << "\nfirst "
                    << vexlo_test::shapeText(a.shape) << "second " << vexlo_test::shapeText(b.shape);
    }
    expectPlumb(a.shape, plainPlumbLines(a.shape), "first of pair " + std::to_string(s));
    expectPlumb(b.shape, plainPlumbLines(b.shape), "second of pair " + std::to_string(s));
    setPlumb(b.shape, 0);
    kestrum::UPDATEPLUMBLINES(b.shape);
    expectPlumb(b.shape, plainPlumbLines(b.shape), "refresh of " + std::to_string(s));
    // One-vertex second shapes on a's vertices and edges, where the crossing
    // arithmetic decides.
    for (size_t k = 0; k < a.points.size(); k += 3) {
      Polygon dot = shapeOf({{a.points[k].x, a.points[k].y}});
      const int32_t plainDot = plainTestCollision(a.shape, dot);
      if (kestrum::TESTCOLLISION(a.shape, dot) != plainDot && ++mismatches <= 5) {
        ADD_FAILURE() << "pair " << s << ", vertex at (" << a.points[k].x << "," << a.points[k].y << ")\n"
                      << vexlo_test::shapeText(a.shape);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_P(FastEqualsPlain, HugeTinyAndEndlessNumbersInSmallShapes) {
  // Around the magnitudes where the small-shape kernels hand over to the
  // general test (coordinates of 2^1000, heights of 2^1020), and beyond:
  // the answers stay the rule's.
  const double huge[] = {0x1p999, 0x1p1000, 0x1p1001, 1e308, 0x1p-1074, 0x1p-1022, 1.0};
  const double heights[] = {0x1p1019, 0x1p1020, 0x1p1021, INFINITY, -INFINITY, NAN, 0.0, 0x1p-1074};
  Generator gen(0x5EA + static_cast<uint64_t>(GetParam()));
  int mismatches = 0;
  for (double size : huge) {
    for (int n : {3, 4, 7, 8, 9, 16, 17, 24, 32, 33, 64, 65}) {
      std::vector<Point> ring;
      for (int i = 0; i < n; ++i) ring.push_back({gen.uniform(-1, 1), gen.uniform(-1, 1)});
      const Polygon shape = shapeOf(ring, {0, 0, gen.uniform(-3, 3), size});
      std::unique_ptr<Vertex[]> w(kestrum::APPLYTRANSFORMATION(shape));
      std::vector<Vertex> points;
      for (int i = 0; i < n; ++i) {
        points.push_back(pt(w[i].x, w[i].y));
        points.push_back(pt(w[i].x * gen.uniform(-1.5, 1.5), w[i].y));
        points.push_back(pt(gen.uniform(-1, 1) * size, heights[gen.integer(0, 7)]));
      }
      for (const Vertex& q : points) {
        if (kestrum::POINTINPOLYGON(shape, q) != plainPointInPolygon(shape, q) ||
            kestrum::INPOLY(shape, q) != plainInPoly(shape, q)) {
          if (++mismatches <= 5) {
            ADD_FAILURE() << "size " << size << ", " << n << " vertices, point (" << q.x << "," << q.y << ")\n"
                          << vexlo_test::shapeText(shape);
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Where each rule puts an edge's crossing at height py: POINTINPOLYGON's
// for the edge from j to i, INPOLY's for the edge from a to b.
double leftRuleCrossing(const Vertex& j, const Vertex& i, double py) {
  const double t = (py - i.y) / (j.y - i.y);
  return (j.x - i.x) * t + i.x;
}

double rightRuleCrossing(const Vertex& a, const Vertex& b, double py) {
  const Vertex& lo = a.y > b.y ? b : a;
  const Vertex& hi = a.y > b.y ? a : b;
  const double m = (hi.y - lo.y) / (hi.x - lo.x);
  return (py - lo.y) / m + lo.x;
}

TEST_P(FastEqualsPlain, PointsAtAndNextToTheRulesOwnCrossings) {
  // The kernels decide most edges without dividing and leave those within
  // a few roundings of the point to the rules' divisions. Points placed on
  // the crossing each rule computes, and a few rounding units either side,
  // are where a wrong "sure" answer would show; steep, flat, subnormal and
  // huge edges are where the rounding bounds are tightest.
  struct Extreme {
    double dx, dy;
  };
  const Extreme kEdges[] = {{1, 1},          {0x1p-52, 1},    {1, 0x1p-52},     {0x1p-1074, 1},  {1, 0x1p-1074},
                            {1e300, 1e-10},  {1e-10, 1e300},  {1e-300, 1e300},  {1e300, 1e-300}, {3e-310, 7e-310},
                            {-0x1p-1060, 5}, {7, -0x1p-1050}, {0x1p-30, 0x1p30}, {1e15, -3}};
  const double kSizes[] = {1e-300, 1e-5, 1, 1e5, 1e300};
  Generator gen(0x51DE + static_cast<uint64_t>(GetParam()));
  int compared = 0, mismatches = 0;
  for (int s = 0; s < 400; ++s) {
    // Now and then a shape of several chunks of 64 vertices (the side masks'
    // size), whose candidate edges span chunks.
    const int n = gen.chance(0.02) ? gen.integer(128, 260) : gen.integer(3, 70);
    const double size = kSizes[gen.integer(0, 4)];
    std::vector<Point> ring;
    for (int i = 0; i < n; ++i) {
      const double angle = 2 * std::numbers::pi * i / n;
      const double r = gen.uniform(0.3, 1.0) * size;
      ring.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    // One edge made steep, flat, tiny or huge.
    const int k = gen.integer(0, n - 1);
    const Extreme e = kEdges[gen.integer(0, static_cast<int>(std::size(kEdges)) - 1)];
    ring[static_cast<size_t>((k + 1) % n)] = {ring[static_cast<size_t>(k)].x + e.dx * (gen.chance(0.5) ? 1 : -1),
                                              ring[static_cast<size_t>(k)].y + e.dy * (gen.chance(0.5) ? 1 : -1)};
    // Mostly placed as they stand, so that the world keeps the extremes.
    const Placement at = gen.chance(0.7) ? Placement{}
                                         : Placement{gen.uniform(-5, 5) * size, gen.uniform(-5, 5) * size,
                                                     gen.uniform(-3, 3), gen.uniform(0.5, 2)};
    const Polygon shape = shapeOf(ring, at);
    std::unique_ptr<Vertex[]> w(kestrum::APPLYTRANSFORMATION(shape));
    // Every edge of a small shape; of a large one every 16th, which keeps
    // the test's time (the plain rules are linear in the size per point).
    const int stride = n > 70 ? 16 : 1;
    for (int edge = 0; edge < n; edge += stride) {
      const Vertex& a = w[edge];
      const Vertex& b = w[(edge + 1) % n];
      if (a.y == b.y) continue;  // no crossing to aim at
      const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
      double heights[] = {a.y, b.y, lo + (hi - lo) * gen.uniform(0, 1), lo + (hi - lo) * 0.5};
      for (double py : heights) {
        if (!(py >= lo && py <= hi)) continue;
        for (double x : {leftRuleCrossing(a, b, py), leftRuleCrossing(b, a, py), rightRuleCrossing(a, b, py)}) {
          if (!std::isfinite(x)) continue;
          std::vector<double> xs = {x};
          double up = x, down = x;
          for (int step = 0; step < 4; ++step) {
            up = std::nextafter(up, INFINITY);
            down = std::nextafter(down, -INFINITY);
            xs.push_back(up);
            xs.push_back(down);
          }
          for (double scale : {0x1p-50, 0x1p-47, 0x1p-44}) {
            const double away = (std::fabs(x) + std::fabs(b.x - a.x)) * scale;
            xs.push_back(x + away);
            xs.push_back(x - away);
          }
          for (double px : xs) {
            const Vertex q = pt(px, py);
            ++compared;
            if (kestrum::POINTINPOLYGON(shape, q) != plainPointInPolygon(shape, q) ||
                kestrum::INPOLY(shape, q) != plainInPoly(shape, q)) {
              if (++mismatches <= 5) {
                ADD_FAILURE() << "shape " << s << " (" << n << " vertices, size " << size << "), edge " << edge
                              << ", point (" << px << "," << py << ")\n" << vexlo_test::shapeText(shape);
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << compared;
}

// The small-shape kernels load a group of vertex records at once; a short
// group at the end of the array must read nothing beyond it and give the
// same answers wherever the array lies. Each shape's records are copied so
// that they end exactly where a page no process may read begins, and every
// answer is compared with the same shape's from an ordinary array.
TEST_P(FastEqualsPlain, VerticesEndingAtAnUnreadablePage) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* region = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(region) + page, page, PROT_NONE), 0);
  std::mt19937_64 random(0xED6E + static_cast<uint64_t>(GetParam()));
  std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
  int mismatches = 0;
  for (int n = 1; n <= 20; ++n) {
    for (int round = 0; round < 8; ++round) {
      std::vector<Vertex> ring;
      for (int i = 0; i < n; ++i) ring.push_back(pt(coordinate(random), coordinate(random)));
      if (round % 2 == 1 && n > 1) ring.back() = ring.front();  // closed by repeating the first vertex
      Polygon ordinary;
      ordinary.vertexCount = n;
      ordinary.vertices = new Vertex[static_cast<size_t>(n)];
      std::copy(ring.begin(), ring.end(), ordinary.vertices);
      ordinary.x = coordinate(random);
      ordinary.y = coordinate(random);
      ordinary.angle = coordinate(random) / 10.0;
      ordinary.scale = 0.5 + (round % 4) * 0.5;
      Vertex* atPageEnd = reinterpret_cast<Vertex*>(static_cast<char*>(region) + page) - n;
      std::copy(ring.begin(), ring.end(), atPageEnd);
      Polygon guarded;
      guarded.vertexCount = n;
      guarded.vertices = atPageEnd;
      guarded.x = ordinary.x;
      guarded.y = ordinary.y;
      guarded.angle = ordinary.angle;
      guarded.scale = ordinary.scale;
      for (int k = 0; k < 40; ++k) {
        const Vertex p = pt(coordinate(random) + ordinary.x, coordinate(random) + ordinary.y);
        const Vertex q = pt(coordinate(random) + ordinary.x, coordinate(random) + ordinary.y);
        kestrum::RayHit hitOrdinary, hitGuarded;
        const int32_t rayOrdinary = kestrum::RAYCAST(ordinary, p, q, hitOrdinary);
        const int32_t rayGuarded = kestrum::RAYCAST(guarded, p, q, hitGuarded);
        const bool same = kestrum::POINTINPOLYGON(ordinary, p) == kestrum::POINTINPOLYGON(guarded, p) &&
                          kestrum::INPOLY(ordinary, p) == kestrum::INPOLY(guarded, p) && rayOrdinary == rayGuarded &&
                          sameBits(hitOrdinary.fraction, hitGuarded.fraction) &&
                          hitOrdinary.segment == hitGuarded.segment &&
                          sameBits(hitOrdinary.normalX, hitGuarded.normalX) &&
                          sameBits(hitOrdinary.normalY, hitGuarded.normalY);
        if (!same && ++mismatches <= 5) {
          ADD_FAILURE() << n << " vertices, round " << round << ", point (" << p.x << "," << p.y << ")";
        }
      }
      guarded.vertices = nullptr;  // the region is not the shape's to free
      guarded.vertexCount = 0;
    }
  }
  munmap(region, 2 * page);
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastEqualsPlain, vexlo_test::kKernelLevels, vexlo_test::kernelName);

}  // namespace
