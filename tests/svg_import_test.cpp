// SVG import: exact vertices for small documents, flattening against the
// true curves, bad input, and real icons from a Debian package compared
// with an independent renderer (rsvg-convert).
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "kestrum/kestrum.h"
#include "raster/image.h"
#include "svg/ink_mask.h"
#include "svg_import.h"

using vexlo_shape::importSvg;
using vexlo_shape::SvgImport;
using vexlo_shape::SvgImportOptions;

namespace {

// Wraps a body in a root with a viewBox and no size. Results come out in the viewBox's own units,
// so the expected coordinates below are those written in the bodies.
std::string svg(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">" + body + "</svg>";
}

// Imports with the two options these tests vary. The fallback colour is used for a paint that has
// no single colour, such as a pattern.
SvgImport run(const std::string& document, double tolerance = 0.25, uint32_t fallback = 0xFFFFFFFF) {
  SvgImportOptions options;
  options.tolerance = tolerance;
  options.fallbackColour = fallback;
  return importSvg(document, options);
}

// An expected vertex. penUp is 1 where a new piece starts, so the pen moves there without drawing,
// and 0 where a segment is drawn to the vertex.
struct V {
  double x, y;
  uint32_t colour;
  int penUp;
};

std::string describe(const std::vector<kestrum::Vertex>& vs) {
  std::ostringstream s;
  for (const auto& v : vs) s << "(" << v.x << ", " << v.y << ", " << std::hex << v.colour << std::dec << ", " << v.penUp << ") ";
  return s.str();
}

constexpr uint32_t kRed = 0xFFFF0000;

// One row of the exact table: a body and the complete vertex list it must give, in document order.
// An empty list means that nothing may be drawn.
struct ExactCase {
  const char* name;
  std::string body;
  std::vector<V> expected;
};

// ---- Exact vertices ----------------------------------------------------------

TEST(SvgImport, SmallDocumentsGiveExactVertices) {
  // A short name to keep the rows readable. The bodies use raw strings with an s delimiter because
  // an attribute such as transform="scale(3)" contains )" and would end a plain raw string early.
  const uint32_t R = kRed;
  // In compact numbers a second dot starts a new number, so "-.5.5" is -0.5 and 0.5. matrix(1 2 3
  // 4 5 6) sends (1, 1) to (1 + 3 + 5, 2 + 4 + 6) = (9, 12). In rgb(10, 20%, 255) the 20% is 51,
  // or 0x33. The opacities give 0.5 * 0.5 * 0.5 * 0.8 = 0.1, and 25.5 rounds to 26, or 0x1A. After
  // z, a further segment opens a new piece with a pen-up copy of the start point.
  const std::vector<ExactCase> cases = {
      {"line", R"s(<line x1="1" y1="2" x2="30" y2="40" stroke="red"/>)s", {{1, 2, R, 1}, {30, 40, R, 0}}},
      {"polyline stays open", R"s(<polyline points="0,0 10,0 10 10" stroke="red"/>)s",
       {{0, 0, R, 1}, {10, 0, R, 0}, {10, 10, R, 0}}},
      {"polygon closes on its first point", R"s(<polygon points="0,0 10,0 10,10" stroke="red"/>)s",
       {{0, 0, R, 1}, {10, 0, R, 0}, {10, 10, R, 0}, {0, 0, R, 0}}},
      {"rect", R"s(<rect x="1" y="2" width="10" height="5" stroke="red"/>)s",
       {{1, 2, R, 1}, {11, 2, R, 0}, {11, 7, R, 0}, {1, 7, R, 0}, {1, 2, R, 0}}},
      {"rect of zero width draws nothing", R"s(<rect width="0" height="5" stroke="red"/>)s", {}},
      {"absolute M L H V Z", R"s(<path d="M1 2 L5 2 H9 V7 Z" stroke="red"/>)s",
       {{1, 2, R, 1}, {5, 2, R, 0}, {9, 2, R, 0}, {9, 7, R, 0}, {1, 2, R, 0}}},
      {"relative m l h v z", R"s(<path d="m1 2 l4 0 h4 v5 z" stroke="red"/>)s",
       {{1, 2, R, 1}, {5, 2, R, 0}, {9, 2, R, 0}, {9, 7, R, 0}, {1, 2, R, 0}}},
      {"pairs after M are lines", R"s(<path d="M0 0 10 0 10 10" stroke="red"/>)s",
       {{0, 0, R, 1}, {10, 0, R, 0}, {10, 10, R, 0}}},
      {"pairs after m are relative lines", R"s(<path d="m5 5 10 0 0 10" stroke="red"/>)s",
       {{5, 5, R, 1}, {15, 5, R, 0}, {15, 15, R, 0}}},
      {"implicit repeats of L, h and v", R"s(<path d="M0 0L1 1 2 2h3 1v2 2" stroke="red"/>)s",
       {{0, 0, R, 1}, {1, 1, R, 0}, {2, 2, R, 0}, {5, 2, R, 0}, {6, 2, R, 0}, {6, 4, R, 0}, {6, 6, R, 0}}},
      {"compact numbers", R"s(<path d="M-.5.5L1e1-2.5e+0,3E-1.5" stroke="red"/>)s",
       {{-0.5, 0.5, R, 1}, {10, -2.5, R, 0}, {0.3, 0.5, R, 0}}},
      {"two subpaths, each opened by a pen-up vertex", R"s(<path d="M0 0H4M10 10V14" stroke="red"/>)s",
       {{0, 0, R, 1}, {4, 0, R, 0}, {10, 10, R, 1}, {10, 14, R, 0}}},
      {"a segment after z starts again at the subpath's start",
       R"s(<path d="M1 1h4v4z l2 0" stroke="red"/>)s",
       {{1, 1, R, 1}, {5, 1, R, 0}, {5, 5, R, 0}, {1, 1, R, 0}, {1, 1, R, 1}, {3, 1, R, 0}}},
      {"z on the first point adds no second copy", R"s(<path d="M0 0H4V4H0V0Z" stroke="red"/>)s",
       {{0, 0, R, 1}, {4, 0, R, 0}, {4, 4, R, 0}, {0, 4, R, 0}, {0, 0, R, 0}}},
      {"a lone moveto leaves nothing", R"s(<path d="M3 3" stroke="red"/><path d="M1 1 M2 2 L3 3" stroke="red"/>)s",
       {{2, 2, R, 1}, {3, 3, R, 0}}},
      {"collinear cubic stays on its line", R"s(<path d="M0 0C1 0 2 0 3 0" stroke="red"/>)s",
       {{0, 0, R, 1}, {3, 0, R, 0}}},
      // Transforms, composed through groups.
      {"translate then scale through groups",
       R"s(<g transform="translate(10 20)"><g transform="scale(2 3)"><line x2="1" y2="1" stroke="red"/></g></g>)s",
       {{10, 20, R, 1}, {12, 23, R, 0}}},
      {"translate with one argument", R"s(<line x2="1" transform="translate(5)" stroke="red"/>)s",
       {{5, 0, R, 1}, {6, 0, R, 0}}},
      {"scale with one argument", R"s(<line x1="1" y1="2" transform="scale(3)" stroke="red"/>)s",
       {{3, 6, R, 1}, {0, 0, R, 0}}},
      {"matrix", R"s(<line x1="1" y1="1" x2="2" transform="matrix(1 2 3 4 5 6)" stroke="red"/>)s",
       {{9, 12, R, 1}, {7, 10, R, 0}}},
      {"a list applies right to left", R"s(<line x2="1" transform="translate(10,0) scale(2)" stroke="red"/>)s",
       {{10, 0, R, 1}, {12, 0, R, 0}}},
      {"rotate about the origin", R"s(<line x2="1" transform="rotate(90)" stroke="red"/>)s",
       {{0, 0, R, 1}, {std::cos(std::numbers::pi / 2), 1, R, 0}}},
      {"rotate about a centre", R"s(<line x1="2" y1="1" x2="3" y2="1" transform="rotate(180 1 1)" stroke="red"/>)s",
       {{0, 1, R, 1}, {-1, 1, R, 0}}},
      {"skewX", R"s(<line x2="0" y2="2" transform="skewX(45)" stroke="red"/>)s",
       {{0, 0, R, 1}, {2 * std::tan(std::numbers::pi / 4), 2, R, 0}}},
      {"skewY", R"s(<line x2="2" transform="skewY(45)" stroke="red"/>)s",
       {{0, 0, R, 1}, {2, 2 * std::tan(std::numbers::pi / 4), R, 0}}},
      {"root transform applies, root size does not",
       R"s(<g><line x2="1" stroke="red"/></g>)s", {{0, 0, R, 1}, {1, 0, R, 0}}},
      // Colours.
      {"fill when there is no stroke", R"s(<polyline points="0,0 1,0" fill="#00ff00"/>)s",
       {{0, 0, 0xFF00FF00, 1}, {1, 0, 0xFF00FF00, 0}}},
      {"fill when the stroke is none", R"s(<polyline points="0,0 1,0" stroke="none" fill="blue"/>)s",
       {{0, 0, 0xFF0000FF, 1}, {1, 0, 0xFF0000FF, 0}}},
      {"no fill anywhere is black; fill and stroke none is left out",
       R"s(<polyline points="0,0 1,0" stroke="none" fill="none"/><polyline points="0,0 2,0"/>)s",
       {{0, 0, 0xFF000000, 1}, {2, 0, 0xFF000000, 0}}},
      {"a line is never filled", R"s(<line x2="1" fill="red"/><line x2="2" fill="red" stroke="lime"/>)s",
       {{0, 0, 0xFF00FF00, 1}, {2, 0, 0xFF00FF00, 0}}},
      {"#rgb and rgb()", R"s(<line x2="1" stroke="#08f"/><line x2="2" stroke="rgb(10, 20%, 255)"/>)s",
       {{0, 0, 0xFF0088FF, 1}, {1, 0, 0xFF0088FF, 0}, {0, 0, 0xFF0A33FF, 1}, {2, 0, 0xFF0A33FF, 0}}},
      {"stroke inherited from groups, nearest wins",
       R"s(<g stroke="blue"><g stroke="red"><line x2="1"/></g><line x2="2"/></g>)s",
       {{0, 0, R, 1}, {1, 0, R, 0}, {0, 0, 0xFF0000FF, 1}, {2, 0, 0xFF0000FF, 0}}},
      {"style attribute beats the presentation attribute",
       R"s(<line x2="1" stroke="blue" style="stroke: red ; fill:blue"/>)s", {{0, 0, R, 1}, {1, 0, R, 0}}},
      {"stroke-opacity times opacity, multiplied down groups",
       R"s(<g opacity="0.5"><g opacity="0.5"><line x2="1" stroke="red" stroke-opacity="0.8" opacity="0.5"/></g></g>)s",
       {{0, 0, 0x1AFF0000, 1}, {1, 0, 0x1AFF0000, 0}}},
      {"fill-opacity goes with the fill", R"s(<polyline points="0,0 1,0" fill="red" fill-opacity="50%" stroke-opacity="0.1"/>)s",
       {{0, 0, 0x80FF0000, 1}, {1, 0, 0x80FF0000, 0}}},
      {"currentColor", R"s(<g color="lime"><line x2="1" stroke="currentColor"/></g>)s",
       {{0, 0, 0xFF00FF00, 1}, {1, 0, 0xFF00FF00, 0}}},
      {"display none hides the subtree", R"s(<g display="none"><line x2="1" stroke="red"/></g><line x2="2" stroke="red"/>)s",
       {{0, 0, R, 1}, {2, 0, R, 0}}},
      {"editor metadata and titles are passed over",
       R"s(<title>t</title><metadata><x/></metadata><sodipodi:namedview xmlns:sodipodi="s"/><line x2="1" stroke="red"/>)s",
       {{0, 0, R, 1}, {1, 0, R, 0}}},
  };
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.name);
    SvgImport r = run(svg(c.body));
    ASSERT_TRUE(r.ok) << r.error;
    // Equal sizes are required before the loop, which indexes both lists by the expected count.
    ASSERT_EQ(r.vertices.size(), c.expected.size()) << describe(r.vertices);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      // The small margin is for the rows that rotate or skew, where sines and tangents round.
      // Colour and pen state have no such excuse and must match exactly.
      EXPECT_NEAR(r.vertices[i].x, c.expected[i].x, 1e-12) << i << ": " << describe(r.vertices);
      EXPECT_NEAR(r.vertices[i].y, c.expected[i].y, 1e-12) << i << ": " << describe(r.vertices);
      EXPECT_EQ(r.vertices[i].colour, c.expected[i].colour) << i << ": " << describe(r.vertices);
      EXPECT_EQ(r.vertices[i].penUp, c.expected[i].penUp) << i << ": " << describe(r.vertices);
    }
  }
}

// The elements are recognised although each name carries a prefix bound to the SVG namespace.
// stroke="inherit" has to take the group's red explicitly, not count as a bad colour.
TEST(SvgImport, PrefixedSvgNamesAreRead) {
  SvgImport r = run(R"s(<svg:svg xmlns:svg="http://www.w3.org/2000/svg"><svg:g stroke="red">)s"
                    R"s(<svg:line x2="3" stroke="inherit"/></svg:g></svg:svg>)s");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.vertices.size(), 2u);
  EXPECT_EQ(r.vertices[1].x, 3);
  EXPECT_EQ(r.vertices[1].colour, kRed);
}

TEST(SvgImport, RootTransformAndNestedSvgPlaceContent) {
  SvgImport r = run(R"s(<svg xmlns="http://www.w3.org/2000/svg" width="5cm" viewBox="0 0 10 10" transform="translate(1 1)">)s"
                    R"s(<svg x="2" y="3"><line x2="1" stroke="red"/></svg></svg>)s");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.vertices.size(), 2u);
  // The nested svg moves the line by (2, 3) and the root transform by (1, 1), giving (3, 4). The
  // root's width of 5cm must not scale anything: the line keeps its length of 1, ending at x = 4.
  EXPECT_DOUBLE_EQ(r.vertices[0].x, 3);
  EXPECT_DOUBLE_EQ(r.vertices[0].y, 4);
  EXPECT_DOUBLE_EQ(r.vertices[1].x, 4);
}

// Different spellings of the same path give the same vertices, bit for bit:
// relative and absolute commands, S and T against the curves they stand for,
// arc flags with and without separators.
TEST(SvgImport, EquivalentPathSpellingsGiveTheSameVertices) {
  // S mirrors the last control point in the pen: (30, 0) about (40, 10) is (50, 20), hence C50 20
  // in the long form. T does the same for Q: (25, 0) about (40, 10) is (55, 20). Arc flags are one
  // character each, so "0040 0" reads as flag 0, flag 0, then 40 and 0. Radii of 5 cannot span a
  // chord of 40, so they grow to half of it, 20.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"M10 10 C20 0 30 0 40 10", "M10 10 c10 -10 20 -10 30 0"},
      {"M10 10 C20 0 30 0 40 10 S60 20 70 10", "M10 10 C20 0 30 0 40 10 C50 20 60 20 70 10"},
      {"M10 10 c10 -10 20 -10 30 0 s20 10 30 0", "M10 10 C20 0 30 0 40 10 C50 20 60 20 70 10"},
      {"M10 10 S30 0 40 10", "M10 10 C10 10 30 0 40 10"},  // S without a cubic before: first control is the pen
      {"M10 10 Q25 0 40 10 T70 10", "M10 10 Q25 0 40 10 Q55 20 70 10"},
      {"M10 10 q15 -10 30 0 t30 0", "M10 10 Q25 0 40 10 Q55 20 70 10"},
      {"M10 10 L20 10 T40 10", "M10 10 L20 10 Q20 10 40 10"},  // T after a line: control is the pen
      {"M10 10 Q20 0 30 10 30 10 40 20", "M10 10 Q20 0 30 10 Q30 10 40 20"},
      {"M10 10 A20 20 0 0 1 50 10", "M10 10 a20 20 0 0 1 40 0"},
      {"M10 10a20 20 0 0040 0", "M10 10 a20 20 0 0 0 40 0"},
      {"M10 10a20 20 0 1140-5", "M10 10 a20 20 0 1 1 40 -5"},
      {"M10 10 a20,20,0,1,1,40,0", "M10 10 A20 20 0 1 1 50 10"},
      {"M10 10 A5 5 0 0 1 50 10", "M10 10 A20 20 0 0 1 50 10"},  // radii too small grow to reach the end
      {"M10 10 A0 5 0 0 1 50 10", "M10 10 L50 10"},               // a zero radius is a line
      {"M10 10 A-20 -20 0 0 1 50 10", "M10 10 A20 20 0 0 1 50 10"},  // negative radii count as positive
  };
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a + "  vs  " + b);
    SvgImport ra = run(svg("<path stroke='red' d='" + a + "'/>"));
    SvgImport rb = run(svg("<path stroke='red' d='" + b + "'/>"));
    ASSERT_TRUE(ra.ok && rb.ok);
    // Without this, two spellings that both broke off at the same place would count as equal.
    EXPECT_TRUE(ra.warnings.empty() && rb.warnings.empty());
    ASSERT_EQ(ra.vertices.size(), rb.vertices.size());
    // Two empty results would agree as well, so something must have been drawn.
    ASSERT_GT(ra.vertices.size(), 1u);
    for (size_t i = 0; i < ra.vertices.size(); ++i) {
      EXPECT_NEAR(ra.vertices[i].x, rb.vertices[i].x, 1e-9) << i;
      EXPECT_NEAR(ra.vertices[i].y, rb.vertices[i].y, 1e-9) << i;
      EXPECT_EQ(ra.vertices[i].penUp, rb.vertices[i].penUp) << i;
    }
  }
}

// ---- Flattening against the true curve -----------------------------------------

struct CurveCase {
  // A curve is tested as a set of points: the speed at which truth runs through it need not match
  // the importer's, since vertices and samples are compared by distance and not by parameter.
  const char* name;
  std::string element;
  std::function<std::pair<double, double>(double)> truth;  // t in [0, 1] -> user units
  bool closed;
};

// Distance from a point to the segment a-b, not to the endless line through it. Clamping t makes
// points past an end measure to that end: for (5, 3) and the segment (0, 0)-(4, 0), t = 20 / 16
// becomes 1 and the distance is hypot(1, 3). A segment of zero length uses t = 0, which avoids
// dividing by 0.
double distanceToSegment(double px, double py, const kestrum::Vertex& a, const kestrum::Vertex& b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

TEST(SvgImport, FlattenedCurvesStayWithinTheTolerance) {
  using std::cos, std::sin;
  const double pi = std::numbers::pi;
  // Builds the exact curve from its control points. The returned function captures them by value
  // because it is called long after these parameters are gone.
  auto cubic = [](double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
    return [=](double t) {
      double u = 1 - t;
      return std::pair{u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
                       u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3};
    };
  };
  // The quadratic is written as the cubic it equals, with controls two thirds of the way to (50,
  // 100): (100/3, 200/3) and (200/3, 200/3). The scaled rows have tiny curves, 2.5 * 40 = 100 and
  // 0.05 * 1000 = 50 in user units, so they fail if the tolerance is applied before the transform.
  const std::vector<CurveCase> cases = {
      {"cubic", "<path d='M0 0 C0 100 100 100 100 0'/>", cubic(0, 0, 0, 100, 100, 100, 100, 0), false},
      {"cubic scaled by a group", "<g transform='scale(40)'><path d='M0 0 C0 2.5 2.5 2.5 2.5 0'/></g>",
       cubic(0, 0, 0, 100, 100, 100, 100, 0), false},
      {"cubic with a cusp", "<path d='M0 0 C100 100 0 100 100 0'/>", cubic(0, 0, 100, 100, 0, 100, 100, 0), false},
      {"quadratic", "<path d='M0 0 Q50 100 100 0'/>", cubic(0, 0, 100.0 / 3, 200.0 / 3, 200.0 / 3, 200.0 / 3, 100, 0), false},
      {"circle", "<circle cx='50' cy='40' r='30'/>",
       [=](double t) { return std::pair{50 + 30 * cos(2 * pi * t), 40 + 30 * sin(2 * pi * t)}; }, true},
      {"tiny circle scaled up 1000 times", "<circle transform='scale(1000)' r='0.05'/>",
       [=](double t) { return std::pair{50 * cos(2 * pi * t), 50 * sin(2 * pi * t)}; }, true},
      {"ellipse rotated and skewed", "<ellipse transform='rotate(30) skewX(20)' rx='60' ry='20'/>",
       [=](double t) {
         // The transform list works right to left, so the skew must be added to x before the
         // rotation is applied. Swapping the two steps would describe another ellipse.
         double x = 60 * cos(2 * pi * t), y = 20 * sin(2 * pi * t);
         x += std::tan(20 * pi / 180) * y;
         double c = cos(pi / 6), s = sin(pi / 6);
         return std::pair{c * x - s * y, s * x + c * y};
       },
       true},
      {"half circle arc", "<path d='M0 0 A50 50 0 0 1 100 0'/>",
       [=](double t) { return std::pair{50 - 50 * cos(pi * t), -50 * sin(pi * t)}; }, false},
  };
  for (double tolerance : {0.25, 0.01, 2.0}) {
    for (const CurveCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at tolerance " + std::to_string(tolerance));
      // No element here names a paint, so they are drawn through the default black fill.
      SvgImport r = run(svg(c.element), tolerance);
      ASSERT_TRUE(r.ok);
      // A warning could mean that the curve was cut short or the tolerance replaced, and the
      // distances below would then measure something else.
      ASSERT_TRUE(r.warnings.empty()) << r.warnings[0];
      const auto& vs = r.vertices;
      ASSERT_GE(vs.size(), 3u);
      // Every vertex lies on the curve: near one of many samples of it.
      const int samples = 20000;
      std::vector<std::pair<double, double>> truth(samples + 1);
      for (int i = 0; i <= samples; ++i) truth[i] = c.truth(static_cast<double>(i) / samples);
      // The largest gap between neighbouring samples. A vertex on the curve lies between two
      // samples, so this is as far from the nearest one as it can reasonably be; a fixed margin
      // would not suit all the curves.
      double step = 0;
      for (int i = 0; i < samples; ++i)
        step = std::max(step, std::hypot(truth[i + 1].first - truth[i].first, truth[i + 1].second - truth[i].second));
      for (const auto& v : vs) {
        double best = 1e300;
        for (const auto& p : truth) best = std::min(best, std::hypot(v.x - p.first, v.y - p.second));
        EXPECT_LE(best, step) << "vertex (" << v.x << ", " << v.y << ") is off the curve";
      }
      // Every point of the curve lies within the tolerance of the polyline.
      double worst = 0;
      for (const auto& p : truth) {
        double best = 1e300;
        // Tries all segments, not just the one at the matching parameter. That is slow, but it
        // needs no knowledge of how the importer split the curve.
        for (size_t i = 1; i < vs.size(); ++i) best = std::min(best, distanceToSegment(p.first, p.second, vs[i - 1], vs[i]));
        worst = std::max(worst, best);
      }
      // The factor allows for rounding in the distance itself, as the importer may use the
      // tolerance right up to its limit.
      EXPECT_LE(worst, tolerance * (1 + 1e-9));
      // And not absurdly finer than needed: the worst chord uses a fair part of it.
      EXPECT_GE(worst, tolerance * 0.1) << vs.size() << " vertices";
      if (c.closed) {
        // Exact equality is intended: the outline must end on the very same coordinates, so even a
        // gap the size of a rounding error fails.
        EXPECT_EQ(vs.back().x, vs.front().x);
        EXPECT_EQ(vs.back().y, vs.front().y);
      }
      EXPECT_EQ(vs.front().penUp, 1);
      // Pen-up after the first vertex would break the curve into pieces, which the distance checks
      // above would not notice because they join all neighbours.
      EXPECT_TRUE(std::all_of(vs.begin() + 1, vs.end(), [](const kestrum::Vertex& v) { return v.penUp == 0; }));
    }
  }
}

TEST(SvgImport, RoundedRectCornersAreQuarterEllipses) {
  SvgImport r = run(svg("<rect x='10' y='20' width='60' height='40' rx='10' ry='5' stroke='red'/>"), 0.05);
  ASSERT_TRUE(r.ok);
  ASSERT_GT(r.vertices.size(), 12u);
  // The outline begins where the top edge does, at x + rx = 10 + 10 = 20, and must come back to
  // that point.
  EXPECT_EQ(r.vertices.front().x, 20);  // starts after the top-left corner
  EXPECT_EQ(r.vertices.front().y, 20);
  EXPECT_EQ(r.vertices.back().x, 20);
  EXPECT_EQ(r.vertices.back().y, 20);
  for (const auto& v : r.vertices) {
    EXPECT_TRUE(v.x >= 10 - 1e-9 && v.x <= 70 + 1e-9 && v.y >= 20 - 1e-9 && v.y <= 60 + 1e-9);
    // In a corner box the point lies on the corner's ellipse.
    double cx = v.x < 20 ? 20 : v.x > 60 ? 60 : NAN, cy = v.y < 25 ? 25 : v.y > 55 ? 55 : NAN;
    // NAN marks a coordinate outside the corner strips, so a vertex is tested when both centres
    // are set. The strips end at 20 and 60 across and at 25 and 55 down, one radius in from each
    // side. Points exactly on those limits are where a corner meets a straight edge, and they are
    // passed over.
    if (!std::isnan(cx) && !std::isnan(cy)) {
      // The left side of the ellipse equation with radii 10 and 5. Halfway round the top left
      // corner the offsets are about -7.07 and -3.54, giving 0.5 + 0.5 = 1.
      double e = std::pow((v.x - cx) / 10, 2) + std::pow((v.y - cy) / 5, 2);
      EXPECT_NEAR(e, 1.0, 1e-9) << v.x << ", " << v.y;
    }
  }
  // A single rx rounds both ways; oversized radii are clamped to half the sides.
  SvgImport one = run(svg("<rect width='10' height='10' rx='100' stroke='red'/>"), 0.05);
  ASSERT_TRUE(one.ok);
  // ry follows rx, and both drop from 100 to half of 10, so the square becomes a circle of radius
  // 5 around (5, 5).
  for (const auto& v : one.vertices) EXPECT_NEAR(std::hypot(v.x - 5, v.y - 5), 5, 0.05 + 1e-9);
}

// ---- Bad input ---------------------------------------------------------------

bool anyWarning(const SvgImport& r, const std::string& text) {
  // Matches a part of a message, so the tests depend on a few key words and not on the full
  // wording.
  return std::any_of(r.warnings.begin(), r.warnings.end(),
                     [&](const std::string& w) { return w.find(text) != std::string::npos; });
}

TEST(SvgImport, UnreadableDocumentsAreRefusedInOneLine) {
  // The text is a part the error must contain. An empty one marks input that may be accepted or
  // refused, as long as it is handled. The byte string is given its length because it starts with
  // a zero byte, which would otherwise end it at once.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<svg><g></svg>", "offset"},
      {"<svg><path d='M0 0'", "offset"},
      {"", "No document element"},
      {"   \n ", "No document element"},
      {"<html><body/></html>", "<html>"},
      {std::string("\x00\xff\xfe\x01<\x80\x81", 7), ""},
      {"<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><svg>&x;</svg>", ""},
  };
  for (const auto& [document, text] : cases) {
    SCOPED_TRACE(document);
    SvgImport r = run(document);
    // Rows with a text must be refused. The others are checked just when they were: find("")
    // succeeds at once, so what counts there is a non-empty, one-line error and no leftover
    // vertices.
    if (!text.empty() || !r.ok) {
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.error.find(text), std::string::npos) << r.error;
      EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
      EXPECT_FALSE(r.error.empty());
      EXPECT_TRUE(r.vertices.empty());
    }
  }
  SvgImport r = run("<svg>\n  <g>\n</svg>");
  // The closing tag that does not match is on the third line, and the message has to say so.
  EXPECT_NE(r.error.find("line 3"), std::string::npos) << r.error;
}

TEST(SvgImport, BrokenPartsAreDroppedWithAWarning) {
  // One row of damage: how many vertices outlive it and what the warning must mention. The import
  // as a whole still succeeds.
  struct Case {
    const char* name;
    std::string body;
    size_t vertices;   // what survives
    const char* warning;
  };
  // A path keeps what came before the fault: in "L1 1 L2 x L3 3" the first two points stay and L3
  // 3 is not picked up again. A bad transform drops the whole element instead, since its place is
  // unknown. Overflow counts after transforming too: 1e308 is a valid double, but times 10 it is
  // not. In the relative row 1 + 1e308 still fits and the next step, near 2e308, does not, so
  // three vertices remain.
  const std::vector<Case> cases = {
      {"bogus number ends the path", "<path stroke='red' d='M0 0 L1 1 L2 x L3 3'/>", 2, "bad number"},
      {"path ending inside a command", "<path stroke='red' d='M0 0 L1 1 C2 2 3'/>", 2, "ends inside a command"},
      {"path ending after a command letter", "<path stroke='red' d='M0 0 L1 1 L'/>", 2, "ends inside"},
      {"unknown command", "<path stroke='red' d='M0 0 L1 1 X2 2'/>", 2, "unknown path command"},
      {"path not starting with a moveto", "<path stroke='red' d='L1 1'/>", 0, "moveto"},
      {"bad arc flag", "<path stroke='red' d='M0 0 L1 1 A1 1 0 2 0 5 5'/>", 2, "bad number"},
      {"number too large", "<path stroke='red' d='M0 0 L1 1 L1e999 0'/>", 2, "bad number"},
      {"odd coordinate count", "<polyline stroke='red' points='0 0 1 1 2'/>", 2, "odd number"},
      {"NaN transform", "<line x2='1' stroke='red' transform='scale(nan)'/><line x2='1' stroke='red'/>", 2, "bad argument"},
      {"infinite transform", "<line x2='1' transform='translate(inf 0)'/>", 0, "bad argument"},
      {"overflowing transform", "<g transform='scale(1e300)'><line x2='1' transform='scale(1e300)'/></g>", 0,
       "overflows"},
      {"coordinates overflowing under a finite transform",
       "<path stroke='red' transform='scale(10)' d='M0 0 L1 1 L1e308 0 L2 2'/>", 2, "coordinates overflow"},
      {"relative steps adding up past the largest number",
       "<path stroke='red' d='M0 0 l1 0 l1e308 0 l1e308 0 l1 1'/>", 3, "coordinates overflow"},
      {"transform syntax", "<line x2='1' transform='rotate(1 2)'/>", 0, "wrong number of arguments"},
      {"unknown transform", "<line x2='1' transform='spin(3)'/>", 0, "unknown transform"},
      {"length in an unknown unit", "<circle r='10furlongs'/>", 0, "unusable r"},
      {"bad colour keeps the inherited one", "<g stroke='red'><line x2='1' stroke='nocolour'/></g>", 2, "bad stroke value"},
      {"text", "<text>hi</text>", 0, "<text>"},
      {"image", "<image href='x.png'/>", 0, "<image>"},
      {"foreignObject", "<foreignObject/>", 0, "<foreignObject>"},
      {"reference to nothing", "<use href='#a'/>", 0, "not in the document"},
      {"unknown element", "<blob/>", 0, "not supported"},
      {"gradient paint of two colours",
       "<linearGradient id='g'><stop stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>"
       "<line x2='1' stroke='url(#g)'/>", 2, "first stop"},
      {"clip path holding text", "<clipPath id='c'><text>a</text></clipPath><line x2='1' stroke='red' clip-path='url(#c)'/>",
       2, "clip-path url(#c) not applied"},
      {"a bad selector written over lines stays one warning line",
       "<style>svg\n\r::x\n{fill:red}</style><line x2='1' stroke='red'/>", 2, "::x\" not understood"},
      {"mask on a group", "<mask id='m'/><g mask='url(#m)'><line x2='1' stroke='red'/></g>", 2, "mask url(#m) not applied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SvgImport r = run(svg(c.body));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.vertices.size(), c.vertices) << describe(r.vertices);
    EXPECT_TRUE(anyWarning(r, c.warning)) << (r.warnings.empty() ? "no warning" : r.warnings[0]);
    // Warnings quote parts of the document, and line breaks in the quoted text must not reach the
    // message.
    for (const auto& w : r.warnings) EXPECT_EQ(w.find('\n'), std::string::npos);
  }
  // A pattern paint has no one colour: it takes the stand-in colour.
  SvgImport g = run(svg("<pattern id='p'/><line x2='1' stroke='url(#p)'/>"), 0.25, 0x80123456);
  ASSERT_EQ(g.vertices.size(), 2u);
  EXPECT_EQ(g.vertices[1].colour, 0x80123456u);
  EXPECT_TRUE(anyWarning(g, "pattern #p drawn in one colour"));
}

TEST(SvgImport, OneWarningPerSkippedElementNamingIt) {
  SvgImport r = run(svg("<text>a</text><image/><line x2='1' stroke='red'/><text>b</text>"));
  ASSERT_TRUE(r.ok);
  // Warnings keep document order, and the second <text> gets a line of its own although the first
  // one said the same.
  ASSERT_EQ(r.warnings.size(), 3u);
  EXPECT_NE(r.warnings[0].find("<text>"), std::string::npos);
  EXPECT_NE(r.warnings[1].find("<image>"), std::string::npos);
  EXPECT_NE(r.warnings[2].find("<text>"), std::string::npos);
  EXPECT_EQ(r.vertices.size(), 2u);
}

TEST(SvgImport, DeepNestingIsBoundedAndDoesNotCrash) {
  const int depth = 100000;
  std::string doc = "<svg xmlns='http://www.w3.org/2000/svg'>";
  for (int i = 0; i < depth; ++i) doc += "<g transform='translate(1)'>";
  doc += "<line x2='1' stroke='red'/>";
  for (int i = 0; i < depth; ++i) doc += "</g>";
  doc += "<line x2='2' stroke='red'/></svg>";
  rusage before{}, after{};
  // The document is already built here, so the difference between the two readings is what the
  // import itself added to the peak.
  getrusage(RUSAGE_SELF, &before);
  SvgImport r = run(doc);
  getrusage(RUSAGE_SELF, &after);
  // The check that uses this is compiled out under AddressSanitizer, where the variable would
  // otherwise be reported as unused.
  [[maybe_unused]] const long peakGrowth = (after.ru_maxrss - before.ru_maxrss) * 1024;
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(anyWarning(r, "nested more than"));
  // The cut is reported about once, not for each of the levels below it.
  EXPECT_LE(r.warnings.size(), 2u);
  // The line after the deep part is still read.
  ASSERT_EQ(r.vertices.size(), 2u);
  // An x of 2 identifies the last line. Had the one at the bottom been drawn, it would be first in
  // the list and there would be four vertices.
  EXPECT_EQ(r.vertices[1].x, 2);
  // The walk keeps nothing per level beyond its stack frame: the import's
  // memory stays a small multiple of the document (the XML tree included).
  // AddressSanitizer's own bookkeeping would swamp the figure.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LE(peakGrowth, static_cast<long>(16 * doc.size() + (16 << 20))) << peakGrowth << " bytes";
#endif
  // Deep but within the limit: every translation counts.
  std::string shallow = "<svg>";
  // 500 levels of translate(1) add up to 500, so a level that is skipped or applied twice changes
  // the result. The root has no namespace here and is still accepted.
  for (int i = 0; i < 500; ++i) shallow += "<g transform='translate(1)'>";
  shallow += "<line x2='1' stroke='red'/>";
  for (int i = 0; i < 500; ++i) shallow += "</g>";
  shallow += "</svg>";
  SvgImport s = run(shallow);
  ASSERT_EQ(s.vertices.size(), 2u);
  EXPECT_EQ(s.vertices[0].x, 500);
}

TEST(SvgImport, HugeCurvesAndManyCurvesStayBounded) {
  // One enormous circle: capped per curve, with a warning.
  SvgImport big = run(svg("<circle r='1e12' stroke='red'/>"));
  ASSERT_TRUE(big.ok);
  EXPECT_TRUE(anyWarning(big, "segments"));
  // Room for four curves of 4096 segments each and two more vertices, 16,386 in all.
  EXPECT_LE(big.vertices.size(), 4u * 4096 + 2);
  // Many enormous arcs in a short document: the total is bounded too.
  std::string d = "M0 0";
  // The ends switch between x = 1 and x = 0, so no arc has equal ends. With the large-arc flag and
  // a radius of 1e9 each is nearly a full circle, although its ends are one unit apart.
  for (int i = 0; i < 2000; ++i) d += "A1e9 1e9 0 1 1 " + std::to_string(i % 2 ? 0 : 1) + " 0";
  std::string doc = svg("<path stroke='red' d='" + d + "'/>");
  SvgImport many = run(doc);
  ASSERT_TRUE(many.ok);
  EXPECT_TRUE(anyWarning(many, "the rest is dropped"));
  // A fixed allowance of 262,144 vertices plus four per byte of document. The limit per curve
  // would not be enough: 2000 arcs at 4096 segments already make 8,192,000.
  EXPECT_LE(many.vertices.size(), (size_t{1} << 18) + 4 * doc.size());
  // A zero or bogus tolerance is replaced, with a warning, not looped on.
  SvgImport zero = run(svg("<circle r='10' stroke='red'/>"), 0.0);
  ASSERT_TRUE(zero.ok);
  EXPECT_TRUE(anyWarning(zero, "tolerance"));
  // The replacement must be a sensible tolerance, not merely one above zero. For comparison, a
  // circle of radius 10 needs about 15 segments at 0.25.
  EXPECT_LT(zero.vertices.size(), 100u);
}

TEST(SvgImport, ManyUnusableElementsGiveABoundedWarningList) {
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "<text/>";
  SvgImport r = run(svg(body));
  ASSERT_TRUE(r.ok);
  // A thousand warnings and one closing line that says there were more, whatever the number of
  // elements.
  EXPECT_LE(r.warnings.size(), 1001u);
  EXPECT_TRUE(anyWarning(r, "further warnings"));
}

// ---- Real icons against rsvg-convert ---------------------------------------

constexpr const char* kIconDir = "/usr/share/icons/Adwaita/scalable";

using svg_test::Mask;
using svg_test::near;
using svg_test::readPngAlpha;

TEST(SvgImport, RealIconsMatchAnIndependentRenderer) {
  ASSERT_TRUE(std::filesystem::is_directory(kIconDir))
      << kIconDir << " is missing: install Debian's adwaita-icon-theme (tools/dev installs it)";
  // Run first so that a missing program is reported as that, not as a failed comparison.
  ASSERT_EQ(std::system("rsvg-convert --version > /dev/null 2>&1"), 0)
      << "rsvg-convert is missing: install Debian's librsvg2-bin (tools/dev installs it)";
  // Curves, arcs, relative commands, groups, a viewBox, translated layers
  // among editor metadata.
  const char* icons[] = {
      "emotes/face-angel-symbolic.svg",
      "apps/help-contents-symbolic.svg",
      "actions/document-open-symbolic.svg",
      "legacy/preferences-color-symbolic.svg",
      "legacy/preferences-system-parental-controls-symbolic.svg",
  };
  // 128 pixels for 16 units is 8 pixels per unit. Both pictures use this size, so pixel (x, y)
  // means the same place in each.
  const int size = 128;
  for (const char* icon : icons) {
    SCOPED_TRACE(icon);
    std::string path = std::string(kIconDir) + "/" + icon;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path << " is missing: install Debian's adwaita-icon-theme";
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 0.01 units is 0.08 of a pixel at this size, so flattening cannot account for a mismatch.
    SvgImport r = run(text, 0.01);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_GT(r.vertices.size(), 10u);

    // Every one of these icons is 16 user units square.
    std::string png = ::testing::TempDir() + "svg_import_rsvg.png";
    // The quotes keep paths with spaces in one piece when the shell splits the command.
    std::string command = "rsvg-convert -w " + std::to_string(size) + " -h " + std::to_string(size) + " -o '" + png +
                          "' '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Mask theirs = readPngAlpha(png, 64);
    // The loops below read both masks with the same coordinates, so the sizes have to agree.
    ASSERT_EQ(theirs.width, size);

    kestrum::Polygon shape;
    // Works on a copy painted in one opaque colour. An icon's own colours or transparency then
    // have no say in which pixels count as drawn.
    std::vector<kestrum::Vertex> opaque = r.vertices;
    for (auto& v : opaque) v.colour = 0xFFFFFFFF;
    kestrum::ADDVERTICES(shape, opaque.data(), static_cast<int32_t>(opaque.size()), 1);
    shape.scale = size / 16.0;
    raster::Image image = raster::makeImage(size, size);
    kestrum::RenderTarget target;
    target.destination = &image;
    kestrum::RENDERPOLY(target, shape);
    Mask ours{size, size, std::vector<uint8_t>(size * size)};
    // A pixel counts as drawn once it differs from kMaskColour, so the outline must be painted in
    // another colour and untouched pixels must still hold this one.
    for (int i = 0; i < size * size; ++i) ours.on[i] = image.pixels[i] != raster::kMaskColour;

    // Our outline runs along rsvg's painted shapes...
    int drawn = 0, close = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if (ours.at(x, y)) {
          ++drawn;
          close += near(theirs, x, y, 2);
        }
    // Guards the percentage below: with nothing drawn, 0 of 0 would pass.
    ASSERT_GT(drawn, 50);
    // This direction finds outline where rsvg paints nothing, such as a stray segment. The
    // division rounds down: of 333 pixels, 323 must be close.
    EXPECT_GE(close, drawn * 97 / 100) << close << " of " << drawn << " outline pixels near rsvg's paint";
    // ...and the edges of rsvg's paint are where our outline is. The image's
    // own border rows and columns are left out: an outline on the icon's
    // far edge (16 units, pixel 128) falls just outside the image.
    int edges = 0, covered = 0;
    // Starting at 1 and stopping one short also keeps the four neighbours read below inside the
    // image.
    for (int y = 1; y < size - 1; ++y)
      for (int x = 1; x < size - 1; ++x)
        if (theirs.at(x, y) && (!theirs.at(x - 1, y) || !theirs.at(x + 1, y) || !theirs.at(x, y - 1) || !theirs.at(x, y + 1))) {
          // An edge pixel is painted and has an unpainted neighbour above, below, left or right.
          // The inside of a filled shape is not counted, since an outline does not cover it.
          ++edges;
          covered += near(ours, x, y, 2);
        }
    ASSERT_GT(edges, 50);
    // The opposite direction finds parts of the icon that the import lost. Both are needed: an
    // outline of half the icon would pass the first check and fail this one.
    EXPECT_GE(covered, edges * 95 / 100) << covered << " of " << edges << " rsvg edge pixels near our outline";
  }
}

}  // namespace
