// An SVG drawing imported with --fit opens in the editor where a user sees
// it: whatever its size in SVG units, the outline loaded by F3 in
// vexlo-replay spans most of the screen and stays on it. Without --fit a
// 16-unit icon is a speck and a 1,400-unit drawing runs off the screen,
// which the same measure shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "png_read.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using namespace shape_tool_test;

const std::string kTool = SHAPE_TOOL;
const std::string kReplay = REPLAY_TOOL;
constexpr uint32_t kOutline = 0xFF00FF00;  // the drawings' stroke colour

// A 16 x 16 icon: a page with a folded corner and two lines of text.
const char* const kIcon =
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>"
    "<g fill='none' stroke='#00ff00'><path d='M3 1.5h7l3 3v10H3z'/><path d='M10 1.5v3h3'/>"
    "<path d='M5 8h6M5 11h6'/></g></svg>";

// A drawing 1,400 units wide: a frame and a star.
const char* const kLargeDrawing =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1400 1000'>"
    "<g stroke='#00ff00' fill='none' stroke-width='6'><rect x='20' y='20' width='1360' height='960'/>"
    "<polygon points='700,80 820,420 1180,420 890,630 1000,960 700,760 400,960 510,630 220,420 580,420'/>"
    "</g></svg>";

struct Extent {
  int left = 640, top = 480, right = -1, bottom = -1;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// Where the outline's pixels lie on the editor's screen after F3 loads the
// shape file, panel and vertex markers hidden.
Extent outlineOnScreen(const fs::path& dir, const std::string& shape) {
  spit(dir / "open.vxs", "press F3\ntype " + shape + "\nwait 2\npress F9\nwait 1\npress T\nwait 1\noutside\nwait 2\n"
                         "shot editor.png\n");
  const auto run = runProgram(kReplay, {"open.vxs", "--dir", dir.string()}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  const Picture screen = readPng((dir / "editor.png").string());
  Extent e;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      if (screen.at(x, y) != kOutline) continue;
      e.left = std::min(e.left, x);
      e.right = std::max(e.right, x);
      e.top = std::min(e.top, y);
      e.bottom = std::max(e.bottom, y);
    }
  }
  return e;
}

// Imports the drawing as-is and with --fit, opens both in the editor and
// measures the outline on the screen.
void importBoth(const fs::path& dir, const char* svg, Extent& plain, Extent& fitted) {
  spit(dir / "drawing.svg", svg);
  const auto asIs = runProgram(kTool, {"import", "drawing.svg", "-o", "plain.txt"}, dir);
  ASSERT_EQ(asIs.status, 0) << asIs.err;
  const auto fit = runProgram(kTool, {"import", "drawing.svg", "-o", "fitted.txt", "--fit"}, dir);
  ASSERT_EQ(fit.status, 0) << fit.err;
  plain = outlineOnScreen(dir, "plain.txt");
  fitted = outlineOnScreen(dir, "fitted.txt");
}

// Most of the screen: at least three quarters of its width or of its
// height, and nothing on the screen's outermost pixels (so nothing cut off).
void expectFillsTheScreen(const Extent& e) {
  ASSERT_GE(e.right, 0) << "no outline on the screen";
  EXPECT_TRUE(e.width() >= 480 || e.height() >= 360) << e.width() << " x " << e.height();
  EXPECT_GT(e.left, 0);
  EXPECT_GT(e.top, 0);
  EXPECT_LT(e.right, 639);
  EXPECT_LT(e.bottom, 479);
}

TEST(ImportFit, ASixteenUnitIconFillsTheScreen) {
  const fs::path dir = freshFolder("import-fit-icon");
  Extent plain, fitted;
  importBoth(dir, kIcon, plain, fitted);
  expectFillsTheScreen(fitted);
  EXPECT_LT(std::max(plain.width(), plain.height()), 20) << "in SVG units the icon is a speck";
}

TEST(ImportFit, AFourteenHundredUnitDrawingFitsOnTheScreen) {
  const fs::path dir = freshFolder("import-fit-large");
  Extent plain, fitted;
  importBoth(dir, kLargeDrawing, plain, fitted);
  expectFillsTheScreen(fitted);
  EXPECT_TRUE(plain.right == 639 || plain.bottom == 479) << "in SVG units the drawing runs off the screen";
}

}  // namespace
