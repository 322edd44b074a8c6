// Clip paths: the outline that comes out is the edge of what SVG paints —
// the element's segments inside the clip and, for a filled element, the
// clip's edges inside the element — measured by its length and its bounds;
// what cannot be applied is warned and drawn whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "svg_test_support.h"

using namespace svg_test;

namespace {

// Each test builds a small SVG body, has document() make it a full file, imports it and judges the
// vertex list that comes back. Most checks go through measure(), which folds the vertices into one
// length and one bounding box, so an expected result does not depend on where an outline starts or
// how it splits into strokes. Others compare vertices one by one or look for warnings. Tests that
// need their own tolerance call importSvg directly with options.
struct Measure {
  double length = 0;
  // The bounds start inverted, so the first vertex replaces all four. With no vertices they stay
  // as they are, and the "wholly outside the clip" case expects exactly these values.
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
};

// The drawn length (pen-up vertices start a stroke, draw nothing) and the bounds.
Measure measure(const vexlo_shape::SvgImport& r) {
  Measure m;
  for (size_t i = 0; i < r.vertices.size(); ++i) {
    const auto& v = r.vertices[i];
    // Pen-up vertices count towards the bounds though they add no length, so a stray move outside
    // the clip still fails a case.
    m.minX = std::min(m.minX, v.x), m.maxX = std::max(m.maxX, v.x);
    m.minY = std::min(m.minY, v.y), m.maxY = std::max(m.maxY, v.y);
    if (i > 0 && !v.penUp) m.length += std::hypot(v.x - r.vertices[i - 1].x, v.y - r.vertices[i - 1].y);
  }
  return m;
}

// The cases fill this by position, so the order of the fields must match the rows: name, body,
// length, then minimum x and y, maximum x and y.
struct Clipped {
  const char* name;
  std::string body;
  double length;                       // of the outline that comes out
  double minX, minY, maxX, maxY;       // its bounds
};

constexpr double kPi = 3.14159265358979;

TEST(SvgClip, TheOutlineIsTheEdgeOfWhatIsPainted) {
  // This clip spans 5 to 15 on both axes. A filled square from 0 to 10 therefore keeps 5 to 10
  // each way, and its outline measures 4 * 5 = 20.
  const std::string square = "<clipPath id='c'><rect x='5' y='5' width='10' height='10'/></clipPath>";
  // Lengths are worked out by hand. Nested clips leave x from 12 to 15 and y from 5 to 15, so 2 *
  // (3 + 10) = 26. Two openings over a strip one unit high give two 2 by 1 boxes, 6 + 6 = 12. The
  // even-odd hole lets the line through from 0 to 3 and from 7 to 10, which is 6.
  const std::vector<Clipped> cases = {
      {"filled square over a corner of the clip", square + "<rect width='10' height='10' clip-path='url(#c)'/>", 20, 5,
       5, 10, 10},
      {"a stroke keeps only its inside part", square +
           "<line x1='0' y1='8' x2='20' y2='8' stroke='red' clip-path='url(#c)'/>", 10, 5, 8, 15, 8},
      {"an open stroke is not closed by the clip",
       square + "<path d='M0 8 H20 V12 H0' fill='none' stroke='red' clip-path='url(#c)'/>", 20, 5, 8, 15, 12},
      {"filled shape covering the clip gives the clip's edge",
       square + "<rect x='-100' y='-100' width='300' height='300' clip-path='url(#c)'/>", 40, 5, 5, 15, 15},
      {"an edge shared with the clip is drawn once", square +
           "<rect x='5' y='5' width='5' height='10' clip-path='url(#c)'/>", 30, 5, 5, 10, 15},
      {"a clip in the clipped element's own coordinates", square +
           "<rect width='10' height='10' transform='translate(100 0)' clip-path='url(#c)'/>", 20, 105, 5, 110, 10},
      {"a group's clip moves with the group", square +
           "<g transform='scale(2)' clip-path='url(#c)'><rect width='10' height='10'/></g>", 40, 10, 10, 20, 20},
      {"the clip path's transform", "<clipPath id='c' transform='translate(10 0)'><rect width='5' height='5'/></clipPath>"
           "<rect width='20' height='20' clip-path='url(#c)'/>", 20, 10, 0, 15, 5},
      {"a clip made of a <use> of a rectangle",
       "<defs><rect id='r' x='5' y='5' width='10' height='10'/></defs><clipPath id='c'><use href='#r' x='1'/></clipPath>"
       "<rect width='100' height='100' clip-path='url(#c)'/>", 40, 6, 5, 16, 15},
      {"nested clips give their intersection", square +
           "<clipPath id='d'><rect x='12' width='100' height='100'/></clipPath>"
           "<g clip-path='url(#d)'><rect width='100' height='100' clip-path='url(#c)'/></g>", 26, 12, 5, 15, 15},
      {"a clip of two rectangles lets both through",
       "<clipPath id='c'><rect width='2' height='2'/><rect x='4' width='2' height='2'/></clipPath>"
       "<rect width='100' height='1' clip-path='url(#c)'/>", 12, 0, 0, 6, 1},
      {"a non-convex clip: an L", "<clipPath id='c'><path d='M0 0H10V5H5V10H0Z'/></clipPath>"
           "<line x1='0' y1='7' x2='10' y2='7' stroke='red' clip-path='url(#c)'/>", 5, 0, 7, 5, 7},
      {"clip-rule evenodd makes a hole", "<clipPath id='c'><path clip-rule='evenodd' d='M0 0H10V10H0Z M3 3H7V7H3Z'/>"
           "</clipPath><line x1='-5' y1='5' x2='15' y2='5' stroke='red' clip-path='url(#c)'/>", 6, 0, 5, 10, 5},
      {"wholly outside the clip", square + "<rect x='50' width='1' height='1' clip-path='url(#c)'/>", 0, 1e300, 1e300,
       -1e300, -1e300},
  };
  for (const Clipped& c : cases) {
    SCOPED_TRACE(c.name);
    vexlo_shape::SvgImport r = import(document(c.body));
    // A failed import ends the whole test here, so the rows after it are not tried.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(warned(r, "not applied")) << describe(r);
    Measure m = measure(r);
    EXPECT_NEAR(m.length, c.length, 1e-9) << describe(r);
    // Only the first pair names its type; that fixes the element type of the list, and the braced
    // pairs after it convert to it.
    for (auto [got, want] : {std::pair{m.minX, c.minX}, {m.minY, c.minY}, {m.maxX, c.maxX}, {m.maxY, c.maxY}})
      EXPECT_NEAR(got, want, 1e-9) << describe(r);
  }
}

TEST(SvgClip, ACircleClipGivesTheCircleWithinTheTolerance) {
  vexlo_shape::SvgImportOptions options;
  options.tolerance = 0.01;
  vexlo_shape::SvgImport r = vexlo_shape::importSvg(
      document("<clipPath id='c'><circle cx='50' cy='50' r='20'/></clipPath>"
               "<rect width='100' height='100' fill='red' clip-path='url(#c)'/>"),
      options);
  ASSERT_TRUE(r.ok);
  // The rectangle covers the whole disc, so none of its corners may appear: every vertex has to
  // lie on the circle, give or take the tolerance and a little rounding.
  for (const auto& v : r.vertices) EXPECT_NEAR(std::hypot(v.x - 50, v.y - 50), 20, 0.01 + 1e-9);
  // Chords are shorter than their arcs, so the sum is compared loosely with the true
  // circumference, about 125.66.
  EXPECT_NEAR(measure(r).length, 2 * kPi * 20, 0.5);
  // Half the disc painted: the arc inside it and the rectangle's side across it.
  r = vexlo_shape::importSvg(document("<clipPath id='c'><circle cx='50' cy='50' r='20'/></clipPath>"
                                      "<rect width='50' height='100' fill='red' clip-path='url(#c)'/>"),
                             options);
  // The rectangle's right side runs through the centre, so the outline is half the circumference,
  // about 62.83, plus a diameter of 40.
  EXPECT_NEAR(measure(r).length, kPi * 20 + 40, 0.5);
  EXPECT_NEAR(measure(r).maxX, 50, 1e-9);
}

TEST(SvgClip, AnElementInsideItsClipComesOutUnchanged) {
  const std::string shape = "<path d='M10 10 C20 0 30 0 40 10 L40 40 L10 40 Z' fill='red' stroke='blue'/>";
  vexlo_shape::SvgImport plain = import(document(shape));
  vexlo_shape::SvgImport clipped = import(document(
      "<clipPath id='c'><rect width='100' height='100'/></clipPath><g clip-path='url(#c)'>" + shape + "</g>"));
  // The loop indexes both lists by the plain one's size, so unequal sizes must stop the test
  // first.
  ASSERT_EQ(clipped.vertices.size(), plain.vertices.size());
  for (size_t i = 0; i < plain.vertices.size(); ++i) {
    // Equality is exact, with no tolerance: content that lies wholly inside must not pick up even
    // rounding differences from being clipped.
    EXPECT_EQ(clipped.vertices[i].x, plain.vertices[i].x);
    EXPECT_EQ(clipped.vertices[i].y, plain.vertices[i].y);
    EXPECT_EQ(clipped.vertices[i].penUp, plain.vertices[i].penUp);
    EXPECT_EQ(clipped.vertices[i].colour, plain.vertices[i].colour);
  }
}

TEST(SvgClip, AClipThatShowsNothingLeavesTheContentOut) {
  // Three ways to an empty clip: no children, a child that is not displayed, and a child without
  // area.
  for (const char* clip : {"<clipPath id='c'/>", "<clipPath id='c'><rect width='9' height='9' display='none'/></clipPath>",
                           "<clipPath id='c'><rect width='0' height='9'/></clipPath>"}) {
    SCOPED_TRACE(clip);
    vexlo_shape::SvgImport r = import(document(std::string(clip) + "<rect width='5' height='5' clip-path='url(#c)'/>"));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.vertices.empty()) << describe(r);
    // An empty clip is a valid one that hides everything, so it must stay silent, unlike the clips
    // in the next test.
    EXPECT_TRUE(r.warnings.empty()) << describe(r);
  }
}

TEST(SvgClip, WhatCannotBeAppliedIsWarnedAndDrawnWhole) {
  // Drawn whole, this square measures 4 * 5 = 20, the length each case below expects.
  const std::string rect = "<rect width='5' height='5' clip-path='url(#c)'/>";
  // Each row pairs a body with a fragment of the reason its warning must give. The third row is
  // the bare rectangle, so its reference has no target.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<clipPath id='c'><text>a</text></clipPath>" + rect, "holds a <text>"},
      {"<clipPath id='c' clipPathUnits='objectBoundingBox'><rect width='.5' height='.5'/></clipPath>" + rect,
       "bounding box"},
      {rect, "not in the document"},
      {"<mask id='c'/>" + rect, "names no <clipPath>"},
      {"<clipPath id='c'><rect width='1' height='1' clip-path='url(#d)'/></clipPath>" + rect, "clipped itself"},
      {"<clipPath id='c'><use href='#g'/></clipPath><g id='g'/>" + rect, "other than a shape"},
      {"<clipPath id='c'><rect width='1' height='1' transform='spin(2)'/></clipPath>" + rect, "unusable transform"},
  };
  for (const auto& [body, why] : cases) {
    SCOPED_TRACE(body);
    vexlo_shape::SvgImport r = import(document(body));
    // A clip that cannot be applied does not fail the import.
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(warned(r, "clip-path url(#c) not applied")) << describe(r);
    EXPECT_TRUE(warned(r, why)) << describe(r);
    EXPECT_NEAR(measure(r).length, 20, 1e-9) << describe(r);
  }
}

TEST(SvgClip, ClippingWorkIsBounded) {
  // Thousands of elements, each under a clip of thousands of edges: the
  // import finishes, clips what its budget allows and says where it stopped.
  std::string body = "<clipPath id='c'><circle cx='50' cy='50' r='50'/></clipPath><g clip-path='url(#c)'>";
  // Each circle lies wholly inside the clip, with a gap of one unit.
  for (int i = 0; i < 3000; ++i) body += "<circle cx='50' cy='50' r='49'/>";
  body += "</g>";
  vexlo_shape::SvgImportOptions options;
  // A chord that strays at most 1e-6 from a circle of radius 50 spans about 0.0004 radians, so a
  // full turn takes some 15,700 of them. This is what makes the work large.
  options.tolerance = 1e-6;
  vexlo_shape::SvgImport r = vexlo_shape::importSvg(document(body), options);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(warned(r, "drawn unclipped")) << r.warnings.size();
  // Running out of budget must not empty the drawing.
  EXPECT_FALSE(r.vertices.empty());
}

}  // namespace
