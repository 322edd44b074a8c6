// <use>, <symbol> and nested <svg>: where referenced content lands, exactly,
// and how loops, deep chains and huge expansions are bounded.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "svg_test_support.h"

using namespace svg_test;

namespace {

// One row of the landing table. The body goes through document(), whose default viewBox is 0 0 100
// 100, so a percentage in x is taken of 100 units: x='50%' moves the line to 50.
struct Placed {
  const char* name;
  std::string body;
  double x0, y0, x1, y1;  // the first two vertices: a line's ends
};

// Each body draws one line from (0,0) to (1,0) in its own units, through a
// reference; the table gives where its ends land in user units.
TEST(SvgReferences, ContentLandsWhereSvgPutsIt) {
  // x1, y1 and y2 default to 0, so x2 alone makes the unit line. It sits in defs, where it draws
  // nothing itself; that keeps the result at the two vertices the use brings in.
  const std::string line = "<defs><line id='l' x2='1' stroke='red'/></defs>";
  // A use's x and y act inside its transform: scale(10) with x='1' sends 0 to 10 * (0 + 1) = 10.
  // For a 1x1 viewBox in 40x20, meet takes the smaller scale, 20, and centring leaves (40 - 20) /
  // 2 = 10 on the left; slice takes 40 and hangs (20 - 40) / 2 = -10 over the top. The nested svg
  // scales by 50 / 2 = 25, so its line starts at 10 + (0 + 1) * 25 = 35.
  const std::vector<Placed> cases = {
      {"use x and y", line + "<use href='#l' x='10' y='20'/>", 10, 20, 11, 20},
      {"xlink:href", line + "<use xlink:href='#l' x='3'/>", 3, 0, 4, 0},
      {"transform applies after x and y", line + "<use href='#l' x='1' transform='scale(10)'/>", 10, 0, 20, 0},
      {"a chain of uses adds up", line + "<defs><use id='a' href='#l' x='1'/><use id='b' href='#a' x='10'/></defs>"
                                          "<use href='#b' y='5'/>",
       11, 5, 12, 5},
      {"x in percent of the viewport", line + "<use href='#l' x='50%'/>", 50, 0, 51, 0},
      {"symbol with viewBox scales into the use's size",
       "<symbol id='s' viewBox='0 0 1 1'><line x2='1' stroke='red'/></symbol><use href='#s' x='5' y='5' width='20' height='20'/>",
       5, 5, 25, 5},
      {"symbol meet centres the short side",
       "<symbol id='s' viewBox='0 0 1 1'><line x2='1' stroke='red'/></symbol><use href='#s' width='40' height='20'/>",
       10, 0, 30, 0},
      {"symbol xMinYMin meet", "<symbol id='s' viewBox='0 0 1 1' preserveAspectRatio='xMinYMin'><line x2='1' stroke='red'/>"
                               "</symbol><use href='#s' width='40' height='20'/>",
       0, 0, 20, 0},
      {"symbol none stretches", "<symbol id='s' viewBox='0 0 1 1' preserveAspectRatio='none'><line x2='1' y2='1' stroke='red'/>"
                                "</symbol><use href='#s' width='40' height='20'/>",
       0, 0, 40, 20},
      {"symbol slice fills", "<symbol id='s' viewBox='0 0 1 1' preserveAspectRatio='xMidYMid slice'><line x2='1' stroke='red'/>"
                             "</symbol><use href='#s' width='40' height='20'/>",
       0, -10, 40, -10},
      {"symbol without size fills the viewport",
       "<symbol id='s' viewBox='0 0 10 10'><line x2='1' stroke='red'/></symbol><use href='#s'/>", 0, 0, 10, 0},
      {"nested svg with x, y, size and viewBox",
       "<svg x='10' y='20' width='50' height='50' viewBox='-1 0 2 2'><line x2='1' stroke='red'/></svg>", 35, 20, 60, 20},
      {"use of a nested svg takes the use's size",
       "<defs><svg id='v' viewBox='0 0 1 1' width='5' height='5'><line x2='1' stroke='red'/></svg></defs>"
       "<use href='#v' x='1' width='30' height='30'/>",
       1, 0, 31, 0},
  };
  for (const Placed& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = import(document(c.body));
    ASSERT_TRUE(r.ok) << r.error;
    // Must stay an ASSERT: the checks below read indexes 0 and 1, which an empty result does not
    // have.
    ASSERT_EQ(r.vertices.size(), 2u) << describe(r);
    EXPECT_NEAR(r.vertices[0].x, c.x0, 1e-9) << describe(r);
    EXPECT_NEAR(r.vertices[0].y, c.y0, 1e-9) << describe(r);
    EXPECT_NEAR(r.vertices[1].x, c.x1, 1e-9) << describe(r);
    EXPECT_NEAR(r.vertices[1].y, c.y1, 1e-9) << describe(r);
  }
}

TEST(SvgReferences, ReferencedContentInheritsFromTheUse) {
  auto r = import(document("<defs><path id='p' d='M0 0H1'/></defs><use href='#p' stroke='#00ff00'/>"
                           "<g fill='blue'><use href='#p'/></g>"));
  // Two vertices per use: 0 and 1 come from the use with its own stroke, 2 and 3 from the one in
  // the blue group. The path has no paint itself, so a colour lost on the way down would show as
  // default black.
  ASSERT_EQ(r.vertices.size(), 4u) << describe(r);
  EXPECT_EQ(r.vertices[0].colour, 0xFF00FF00u);
  EXPECT_EQ(r.vertices[2].colour, 0xFF0000FFu);
}

TEST(SvgReferences, ThirtyTwoClonedCogsGiveThirtyTwoCogs) {
  std::string body = "<defs><g id='cog'><circle r='4'/><path d='M-1 -6h2v12h-2z'/></g></defs>";
  // Eight cogs to a row, 10 units apart: i = 13 goes to column 5, row 1, that is translate(50 10),
  // turned by 91 degrees.
  for (int i = 0; i < 32; ++i)
    body += "<use href='#cog' transform='translate(" + std::to_string(10 * (i % 8)) + " " + std::to_string(10 * (i / 8)) +
            ") rotate(" + std::to_string(i * 7) + ")'/>";
  auto r = import(document(body));
  ASSERT_TRUE(r.ok);
  // Counts drawn elements, not uses: a circle and a path in each of 32 clones.
  EXPECT_EQ(r.drawn, 64u);
  int pieces = 0;
  // A pen-up vertex opens a piece, so counting them counts separate outlines. Neither the circle
  // nor the closed path may split into more than one.
  for (const auto& v : r.vertices) pieces += v.penUp != 0;
  EXPECT_EQ(pieces, 64);
}

TEST(SvgReferences, LoopsAndDeepChainsAreWarnedNeverFollowed) {
  struct Case {
    const char* name;
    std::string body;
    const char* warning;
  };
  std::string chain;
  const int deep = 100000;
  // u0 points at u1 and so on up to the line u100000, so this chain does end. Nothing in it is a
  // loop, and it is the depth limit that has to report it.
  for (int i = 0; i < deep; ++i) chain += "<use id='u" + std::to_string(i) + "' href='#u" + std::to_string(i + 1) + "'/>";
  chain += "<line id='u" + std::to_string(deep) + "' x2='1' stroke='red'/>";
  const std::vector<Case> cases = {
      {"a use of itself", "<use id='a' href='#a'/>", "reference loop"},
      {"two uses of each other", "<use id='a' href='#b'/><use id='b' href='#a'/>", "reference loop"},
      {"a use of its own group", "<g id='g'><line x2='1' stroke='red'/><use href='#g'/></g>", "reference loop"},
      {"a chain 100,000 deep", chain, "nested more than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The warning says the walk was cut; a walk that was not would hang
    // here (CTest's own time limit ends it), not pass.
    auto r = import(document(c.body));
    ASSERT_TRUE(r.ok) << r.error;
    // Vertices are deliberately not counted: the uses near the end of the chain are also in the
    // document on their own, a few steps from the line, so some drawing is legitimate.
    EXPECT_TRUE(warned(r, c.warning)) << describe(r);
  }
}

TEST(SvgReferences, ExponentialExpansionIsCutWithAWarning) {
  // Each level uses the one below ten times: 10^9 lines if followed.
  std::string body = "<defs><line id='l0' x2='1' stroke='red'/>";
  for (int level = 1; level <= 9; ++level) {
    body += "<g id='l" + std::to_string(level) + "'>";
    for (int i = 0; i < 10; ++i) body += "<use href='#l" + std::to_string(level - 1) + "'/>";
    body += "</g>";
  }
  body += "</defs><use href='#l9'/>";
  auto r = import(document(body));
  ASSERT_TRUE(r.ok);
  // Two bounds can stop this, one on expansion and one on vertices. Either is accepted, so tuning
  // the limits does not break the test.
  EXPECT_TRUE(warned(r, "expands to more than") || warned(r, "vertices; the rest is dropped")) << describe(r);
}

TEST(SvgReferences, AHundredThousandUsesOfASymbolStayBounded) {
  std::string body = "<defs><symbol id='s' viewBox='0 0 10 10'>";
  for (int i = 0; i < 10; ++i) body += "<rect x='" + std::to_string(i) + "' width='0.5' height='9' fill='red'/>";
  body += "</symbol></defs>";
  const int uses = 100000;
  // placeholder
  for (int i = 0; i < uses; ++i)
    body += "<use href='#s' x='" + std::to_string(i % 300) + "' y='" + std::to_string(i / 300) + "' width='1' height='1'/>";
  const std::string text = document(body, "viewBox='0 0 300 400'");
  // ru_maxrss is the peak resident size, in KiB on Linux, hence the factor 1024 below. The text is
  // complete before the first reading, so building it is not charged to the import.
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  auto r = import(text);
  getrusage(RUSAGE_SELF, &after);
  ASSERT_TRUE(r.ok);
  // A million rectangles from honest, shallow reuse must all come through: a limit lowered enough
  // to cut this document fails here, with the first warning as the message.
  EXPECT_EQ(r.drawn, size_t{uses} * 10) << (r.warnings.empty() ? "" : r.warnings[0]);
  // A rectangle is five vertices, its four corners and the return to the first, so 5,000,000 in
  // all.
  EXPECT_EQ(r.vertices.size(), size_t{uses} * 10 * 5);
#if !defined(__SANITIZE_ADDRESS__)
  // The vertices (24 bytes each) and the XML tree, nothing per reference.
  const long growth = (after.ru_maxrss - before.ru_maxrss) * 1024;
  // Twice the vertex bytes, 240,000,000 here, leaves room for a growing vector to hold its old and
  // new storage at once; 16 bytes per byte of text cover the tree, and 32 MiB the rest.
  EXPECT_LE(growth, static_cast<long>(r.vertices.size() * 24 * 2 + 16 * text.size() + (32 << 20))) << growth;
#endif
}

TEST(SvgReferences, OnlyIdImportsThatElementWithItsAncestorsPlacing) {
  const std::string text = document("<g transform='translate(10 0)' stroke='red'><line id='a' x2='1'/>"
                                    "<g id='b' transform='translate(0 5)'><line x2='2'/><line x2='3'/></g></g>");
  auto a = import(text, "a");
  ASSERT_EQ(a.vertices.size(), 2u) << describe(a);
  EXPECT_EQ(a.vertices[0].x, 10);
  EXPECT_EQ(a.vertices[0].colour, 0xFFFF0000u);
  auto b = import(text, "b");
  // Four vertices are the two lines inside b; its sibling a must not come along. The outer
  // translate(10 0) and b's own translate(0 5) both count, so the second line ends at (3 + 10, 5).
  ASSERT_EQ(b.vertices.size(), 4u) << describe(b);
  EXPECT_EQ(b.vertices[1].y, 5);
  EXPECT_EQ(b.vertices[3].x, 13);
  auto none = import(text, "missing");
  // An id that matches nothing is a failed import, not an empty one, and the message has to repeat
  // the id.
  EXPECT_FALSE(none.ok);
  EXPECT_NE(none.error.find("missing"), std::string::npos);
}

}  // namespace
