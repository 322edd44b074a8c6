// Styles as SVG resolves them: which selectors match, who wins, what is
// inherited, and what is left out for painting nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "svg_test_support.h"

using namespace svg_test;

namespace {

// One row of the cascade table. A body holds a single path, so a row can check one colour or one
// left-out element.
struct Colour {
  const char* name;
  std::string body;      // draws one path (or nothing)
  uint32_t expected;     // its vertices' colour; 0: left out
};

TEST(SvgStyles, TheCascadeGivesTheColourSvgPaints) {
  // Left without its closing "/>" so that a row can append attributes before ending the tag. The
  // path gives two vertices, and with no paint set it is filled black, so 0xFF000000 in a row
  // often means that a rule did not match.
  const std::string p = "<path d='M0 0H1'";
  // Colours are 0xAARRGGBB, and a stroke wins over a fill: the attribute selector row expects lime
  // because the ~= rule matched the word y and set a stroke, whatever the fill became. In the last
  // row 0.5 * 0.5 leaves 0.25, and 0.25 * 255 = 63.75 rounds to 64, or 0x40.
  const std::vector<Colour> cases = {
      {"type selector", "<style>path{fill:red}</style>" + p + "/>", 0xFFFF0000},
      {"class selector", "<style>.a{fill:red}</style>" + p + " class='b a'/>", 0xFFFF0000},
      {"id beats class beats type", "<style>#i{fill:blue} .a{fill:red} path{fill:lime}</style>" + p + " id='i' class='a'/>",
       0xFF0000FF},
      {"later rule wins at equal specificity", "<style>.a{fill:red} .b{fill:blue}</style>" + p + " class='b a'/>",
       0xFF0000FF},
      {"universal selector", "<style>*{fill:red}</style>" + p + "/>", 0xFFFF0000},
      {"attribute selectors", "<style>[data-k]{fill:red} [data-k='x y']{fill:blue} [data-k~=y]{stroke:lime}</style>" + p +
                                  " data-k='x y'/>",
       0xFF00FF00},
      {"descendant combinator", "<style>g path{fill:red}</style><g><g>" + p + "/></g></g>", 0xFFFF0000},
      {"child combinator does not reach grandchildren", "<style>svg > path{fill:red}</style><g>" + p + "/></g>",
       0xFF000000},
      {"child combinator", "<style>g > path{fill:red}</style><g>" + p + "/></g>", 0xFFFF0000},
      {"sheet beats presentation attribute", "<style>path{fill:red}</style>" + p + " fill='blue'/>", 0xFFFF0000},
      {"style attribute beats sheet", "<style>#i{fill:red}</style>" + p + " id='i' style='fill:blue'/>", 0xFF0000FF},
      {"!important beats style attribute", "<style>path{fill:red !important}</style>" + p + " style='fill:blue'/>",
       0xFFFF0000},
      {"a selector not understood drops its whole rule", "<style>path, path:hover{fill:red}</style>" + p + "/>", 0xFF000000},
      {"comments and CDATA", "<style><![CDATA[/* x */ .a { fill : red } ]]></style>" + p + " class='a'/>", 0xFFFF0000},
      {"class colour scheme with currentColor",
       "<style>.ColorScheme-Text{color:#232629}</style>" + p + " class='ColorScheme-Text' fill='currentColor'/>", 0xFF232629},
      {"no fill anywhere is black", p + "/>", 0xFF000000},
      {"stroke colours the vertices over the fill", p + " fill='red' stroke='blue'/>", 0xFF0000FF},
      {"fill inherited from a group", "<g fill='red'>" + p + "/></g>", 0xFFFF0000},
      {"display:none by class", "<style>.h{display:none}</style><g class='h'>" + p + "/></g>", 0},
      {"visibility hidden inherited", "<g visibility='hidden'>" + p + "/></g>", 0},
      {"a child shows itself again", "<g visibility='hidden'>" + p + " visibility='visible'/></g>", 0xFF000000},
      {"fill none and no stroke", p + " fill='none'/>", 0},
      {"stroke none and fill none", p + " fill='none' stroke='none'/>", 0},
      {"a transparent fill", p + " fill='transparent'/>", 0},
      {"alpha 0 colour", p + " fill='#ff000000'/>", 0},
      {"opacity 0 on a group", "<g opacity='0'>" + p + "/></g>", 0},
      {"fill-opacity 0 with a stroke of width 0", p + " fill-opacity='0' stroke='red' stroke-width='0'/>", 0},
      {"opacity multiplies down", "<g opacity='0.5'>" + p + " fill='red' opacity='0.5'/></g>", 0x40FF0000},
  };
  for (const Colour& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = import(document(c.body));
    ASSERT_TRUE(r.ok) << r.error;
    // 0 can serve as the marker because a colour with alpha 0 paints nothing, so no visible path
    // could need it as its real expected value.
    if (c.expected == 0) {
      EXPECT_TRUE(r.vertices.empty()) << describe(r);
      // The element has to be counted as left out, not just vanish. The count is 1 as well when
      // the hiding comes from the group around the path.
      EXPECT_EQ(r.leftOut, 1u);
      continue;
    }
    ASSERT_EQ(r.vertices.size(), 2u) << describe(r);
    // The second vertex is the one a segment is drawn to, so its colour is the one checked.
    EXPECT_EQ(r.vertices[1].colour, c.expected) << std::hex << r.vertices[1].colour;
  }
}

TEST(SvgStyles, AnIllustratorStyleFileBringsInNoInvisibleRectangles) {
  // Layout boxes an illustration program leaves: no fill, no stroke; an
  // artboard hidden by class; a fully transparent background.
  auto r = import(document(
      "<style>.st0{fill:none;} .st1{fill:#e30613;} .st2{display:none;}</style>"
      "<rect class='st0' width='1400' height='1000'/><rect class='st2' x='-50' width='1500' height='1100'/>"
      "<rect width='1400' height='1000' fill='#fff' fill-opacity='0'/>"
      "<path class='st1' d='M600 400h200v200h-200z'/>",
      "viewBox='0 0 1400 1000'"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.drawn, 1u);
  // One for each way of being invisible: st0 has neither fill nor stroke, st2 is display:none, and
  // the white background has fill-opacity 0.
  EXPECT_EQ(r.leftOut, 3u);
  for (const auto& v : r.vertices) {
    // The visible square runs from 600 to 600 + 200 = 800. The rectangles reach from -50 to 1450,
    // so a corner of one that slipped in would fall outside this range.
    EXPECT_GE(v.x, 600);
    EXPECT_LE(v.x, 800);
  }
}

TEST(SvgStyles, HugeSheetsAndExplosiveSelectorsAreBounded) {
  struct Case {
    const char* name;
    std::string body;
    const char* warning;
  };
  std::string million = "<style>";
  // The path has no class, so not one of these rules matches it. It is drawn in default black
  // however many of them are applied before the limit.
  for (int i = 0; i < 1000000; ++i) million += ".c" + std::to_string(i) + "{fill:red}";
  million += "</style><path d='M0 0H1'/>";
  // A deep tree under a selector of many descendant steps that almost match.
  std::string deep = "<style>";
  std::string selector;
  // Thirty g steps can be laid over 200 nested groups in about 4 * 10^35 ways, so plain
  // backtracking would not finish.
  for (int i = 0; i < 30; ++i) selector += "g ";
  // The leftmost step never matches, so every way down is tried.
  deep += "q " + selector + "path{fill:red}</style>";
  for (int i = 0; i < 200; ++i) deep += "<g>";
  // All the paths sit at the innermost level, so the costly search comes up again for 200
  // elements.
  for (int i = 0; i < 200; ++i) deep += "<path d='M0 0H1'/>";
  for (int i = 0; i < 200; ++i) deep += "</g>";
  const std::vector<Case> cases = {
      {"a million rules", million, "rules; the rest are not applied"},
      {"explosive descendant matching", deep, "took more than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The warning says the work was cut at its bound.
    auto r = import(document(c.body));
    ASSERT_TRUE(r.ok);
    // describe() lists vertices before warnings and can be long; the cut keeps a failure readable.
    EXPECT_TRUE(warned(r, c.warning)) << describe(r).substr(0, 400);
    // Reaching the limit may cost styling but not the drawing: the paths must still come out.
    EXPECT_FALSE(r.vertices.empty());
  }
}

}  // namespace
