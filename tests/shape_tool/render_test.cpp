// vexlo-shape render: the real program against the editor's own drawing
// (vexlo-replay's screenshots), the view options one by one, and exported
// SVG drawn by an independent renderer (rsvg-convert) against our drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "png_read.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using shape_tool_test::freshFolder;
using shape_tool_test::Picture;
using shape_tool_test::readPng;
using shape_tool_test::runProgram;
using shape_tool_test::slurp;
using shape_tool_test::spit;

const std::string kTool = SHAPE_TOOL;
const std::string kReplay = REPLAY_TOOL;
constexpr uint32_t kBlack = 0xFF000000;

// Shapes for the comparison with the editor, as shape files: colours with
// and without alpha, strokes started by pen-up vertices, lone pen-up dots,
// colourless pen-up vertices, half-pixel coordinates (rounding), crossing
// translucent segments (blending) and segments running off the screen
// (clipping). All stay clear of the line the editor prints at the bottom
// left while its panel is hidden.
struct EditorCase {
  const char* name;
  const char* file;
};
const EditorCase kEditorCases[] = {
    {"colours-and-strokes",
     "0,0,4294901760,1,100.5,-20,4294901760,0,100,100.5,2164260608,0,-150,80,4278255360,0,"
     "0,0,4278255615,0,30,-30,0,1,60,-60,4294967040,1,1000,-700,4294967295,0\r\n"},
    {"translucent-crossings",
     " -200\r\n-100\r\n4294967295\r\n 1\r\n 200\r\n 100\r\n1627324416\r\n 0\r\n 200\r\n-100\r\n1073807359\r\n 0\r\n"
     "-200\r\n 100\r\n2164195328\r\n 0\r\n-200\r\n-100\r\n3003121663\r\n 0\r\n"},
    {"pen-up-runs",
     "-300,-200,4294967295,1,-299.5,-199.5,4294967295,1,-250,-150,4278190335,0,-250,150,4278190335,1,"
     "250,150,4294902015,0,250,-150,0,1,-250,-150,4294967295,0,5,5,16777215,0,6,6,1090519039,0\r\n"},
};

// The editor, home view, the shape loaded with F3, the panel hidden (F9),
// markers on or off (T), the pointer outside the window.
Picture editorShot(const fs::path& dir, const std::string& shapeFile, bool markers) {
  std::string script = "press F3\ntype " + shapeFile + "\nwait 2\npress F9\nwait 1\n";
  if (!markers) script += "press T\nwait 1\n";
  script += "outside\nwait 2\nshot editor.png\n";
  spit(dir / "shot.vxs", script);
  const auto run = runProgram(kReplay, {"shot.vxs", "--dir", dir.string()}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  return readPng((dir / "editor.png").string());
}

// The line "F9 to unhide interface" the editor prints at (2, 460) while the
// panel is hidden: 22 characters of 8 x 8.
bool inHiddenPanelNote(int x, int y) { return x >= 2 && x < 2 + 22 * 8 && y >= 460 && y < 468; }

TEST(ShapeRender, DefaultViewEqualsTheEditorsDrawing) {
  for (const EditorCase& c : kEditorCases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = freshFolder(std::string("editor-") + c.name);
    spit(dir / "shape.txt", c.file);
    const Picture editor = editorShot(dir, "shape.txt", false);
    ASSERT_EQ(runProgram(kTool, {"render", "shape.txt", "-o", "ours.png"}, dir).status, 0);
    const Picture ours = readPng((dir / "ours.png").string());
    ASSERT_EQ(editor.width, 640);
    ASSERT_EQ(editor.height, 480);
    ASSERT_EQ(ours.width, 640);
    ASSERT_EQ(ours.height, 480);
    int differing = 0, drawn = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (inHiddenPanelNote(x, y)) {
          EXPECT_EQ(ours.at(x, y), kBlack) << "the shape reaches the masked note at " << x << "," << y;
          continue;
        }
        if (ours.at(x, y) != kBlack) ++drawn;
        if (ours.at(x, y) != editor.at(x, y) && ++differing <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << std::hex << ": ours " << ours.at(x, y) << ", editor "
                        << editor.at(x, y);
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, 500);
  }
}

TEST(ShapeRender, MarkersEqualTheEditorsRedMarkers) {
  // The editor also rings its selected vertex in green over the red marker;
  // only those pixels may differ.
  const EditorCase& c = kEditorCases[0];
  const fs::path dir = freshFolder("editor-markers");
  spit(dir / "shape.txt", c.file);
  const Picture editor = editorShot(dir, "shape.txt", true);
  ASSERT_EQ(runProgram(kTool, {"render", "shape.txt", "-o", "ours.png", "--markers"}, dir).status, 0);
  const Picture ours = readPng((dir / "ours.png").string());
  ASSERT_EQ(ours.width, editor.width);
  int red = 0, differing = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (inHiddenPanelNote(x, y) || editor.at(x, y) == 0xFF00FF00) continue;
      if (ours.at(x, y) == 0xFFFF0000) ++red;
      if (ours.at(x, y) != editor.at(x, y)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(red, 8 * 20);  // eight vertices on screen, rings of radius 4
}

// Which pixels differ from a background colour.
std::vector<std::pair<int, int>> drawnPixels(const Picture& p, uint32_t background) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, y) != background) out.emplace_back(x, y);
  return out;
}

struct Extent {
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};
Extent extentOf(const std::vector<std::pair<int, int>>& pixels) {
  Extent e;
  for (auto [x, y] : pixels) {
    e.minX = std::min(e.minX, x);
    e.maxX = std::max(e.maxX, x);
    e.minY = std::min(e.minY, y);
    e.maxY = std::max(e.maxY, y);
  }
  return e;
}

// A red segment from the origin 50 units along x: where each view option
// puts it, as the first and last pixel of the drawn run.
TEST(ShapeRender, ViewOptionsPlaceTheShape) {
  struct Case {
    std::vector<std::string> options;
    int width, height;
    int minX, minY, maxX, maxY;
  };
  const Case cases[] = {
      {{}, 640, 480, 320, 240, 370, 240},
      {{"--scale", "2"}, 640, 480, 320, 240, 420, 240},
      {{"--scale", "0.5"}, 640, 480, 320, 240, 345, 240},
      {{"--angle", "90"}, 640, 480, 320, 240, 320, 290},  // clockwise on the image: +x turns to +y (down)
      {{"--angle", "180"}, 640, 480, 270, 240, 320, 240},
      {{"--origin", "100,50"}, 640, 480, 100, 50, 150, 50},
      {{"--origin", "-20.4,7"}, 640, 480, 0, 7, 30, 7},  // clipped at the left edge
      {{"--size", "200x100"}, 200, 100, 100, 50, 150, 50},  // origin in the middle of the image
      {{"--size", "1x1", "--origin", "0,0"}, 1, 1, 0, 0, 0, 0},
      {{"--scale", "2", "--angle", "-90", "--origin", "300,300"}, 640, 480, 300, 200, 300, 300},
  };
  const fs::path dir = freshFolder("view-options");
  spit(dir / "seg.txt", "0,0,4294901760,1,50,0,4294901760,0");
  for (const Case& c : cases) {
    std::string label;
    for (const auto& o : c.options) label += o + " ";
    SCOPED_TRACE(label);
    std::vector<std::string> args = {"render", "seg.txt", "-o", "out.png"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto run = runProgram(kTool, args, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture p = readPng((dir / "out.png").string());
    ASSERT_EQ(p.width, c.width);
    ASSERT_EQ(p.height, c.height);
    const auto pixels = drawnPixels(p, kBlack);
    for (auto [x, y] : pixels) ASSERT_EQ(p.at(x, y), 0xFFFF0000u) << x << "," << y;
    const Extent e = extentOf(pixels);
    EXPECT_EQ(e.minX, c.minX);
    EXPECT_EQ(e.minY, c.minY);
    EXPECT_EQ(e.maxX, c.maxX);
    EXPECT_EQ(e.maxY, c.maxY);
    // A line is one pixel per step along its longer side.
    EXPECT_EQ(static_cast<int>(pixels.size()), std::max(e.maxX - e.minX, e.maxY - e.minY) + 1);
  }
}

TEST(ShapeRender, FitFillsTheImageWithAMarginAndCentres) {
  struct Case {
    const char* file;
    std::vector<std::string> options;
  };
  // A tall thin box, a wide one far from the origin, one turned 45 degrees
  // on a small image, and a shape of tiny coordinates.
  const Case cases[] = {
      {"0,0,4294967295,1,10,0,4294967295,0,10,40,4294967295,0,0,40,4294967295,0,0,0,4294967295,0", {}},
      {"5000,-9000,4294967295,1,5300,-9000,4294967295,0,5300,-8990,4294967295,0", {"--size", "300x200"}},
      {"0,0,4294967295,1,10,0,4294967295,0,10,10,4294967295,0,0,10,4294967295,0,0,0,4294967295,0",
       {"--size", "101x101", "--angle", "45"}},
      {"0.001,0.001,4294967295,1,0.002,0.003,4294967295,0", {"--size", "64x48"}},
  };
  const fs::path dir = freshFolder("fit");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    spit(dir / "shape.txt", c.file);
    std::vector<std::string> args = {"render", "shape.txt", "-o", "out.png", "--fit"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto run = runProgram(kTool, args, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture p = readPng((dir / "out.png").string());
    const Extent e = extentOf(drawnPixels(p, kBlack));
    ASSERT_GE(e.maxX, 0);
    const int margin = std::max(1, std::min(p.width, p.height) / 20);
    // Inside the margin on every side...
    EXPECT_GE(e.minX, margin - 1);
    EXPECT_GE(e.minY, margin - 1);
    EXPECT_LE(e.maxX, p.width - margin);
    EXPECT_LE(e.maxY, p.height - margin);
    // ...touching it on the tighter axis...
    const bool fillsX = e.minX <= margin + 1 && e.maxX >= p.width - 2 - margin;
    const bool fillsY = e.minY <= margin + 1 && e.maxY >= p.height - 2 - margin;
    EXPECT_TRUE(fillsX || fillsY) << e.minX << " " << e.maxX << " " << e.minY << " " << e.maxY;
    // ...and centred on both.
    EXPECT_NEAR((e.minX + e.maxX) / 2.0, (p.width - 1) / 2.0, 1.0);
    EXPECT_NEAR((e.minY + e.maxY) / 2.0, (p.height - 1) / 2.0, 1.0);
  }
}

TEST(ShapeRender, BackgroundFillsEveryOtherPixel) {
  struct Case {
    const char* value;
    uint32_t colour;
  };
  const Case cases[] = {{"black", 0xFF000000}, {"white", 0xFFFFFFFF}, {"336699", 0xFF336699}, {"fF8000", 0xFFFF8000}};
  const fs::path dir = freshFolder("background");
  // A translucent green segment: its pixels blend with the background.
  spit(dir / "seg.txt", "0,0,2147548928,1,40,0,2147548928,0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(runProgram(kTool, {"render", "seg.txt", "-o", "out.png", "--background", c.value}, dir).status, 0);
    const Picture p = readPng((dir / "out.png").string());
    const auto drawn = drawnPixels(p, c.colour);
    EXPECT_EQ(drawn.size(), 41u);
    // Half of green over the background, as the raster core blends.
    const uint32_t g = (((c.colour >> 8) & 0xFF) * 128 + 0xFF * 128) / 256;
    const uint32_t expected = 0xFF000000 | (((c.colour >> 16) & 0xFF) * 128 / 256) << 16 | g << 8 |
                              ((c.colour & 0xFF) * 128 / 256);
    EXPECT_EQ(p.at(330, 240), expected);
  }
}

TEST(ShapeRender, StandardOutputGivesTheSameBytesAsAFile) {
  const fs::path dir = freshFolder("stdout");
  spit(dir / "seg.txt", "0,0,4294901760,1,50,30,4294901760,0");
  ASSERT_EQ(runProgram(kTool, {"render", "seg.txt", "-o", "a.png"}, dir).status, 0);
  const auto run = runProgram(kTool, {"render", "-", "-o", "-"}, dir, (dir / "seg.txt").string());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, slurp(dir / "a.png"));
}

// ---------------------------------------------------------------------------
// Exported SVG through rsvg-convert against our drawing of the same view.

// Pixels within reach pixels (in both directions) of a set pixel of mask.
std::vector<bool> grown(const std::vector<bool>& mask, int w, int h, int reach) {
  std::vector<bool> out(mask.size(), false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (mask[static_cast<size_t>(y) * w + x])
        for (int dy = -reach; dy <= reach; ++dy)
          for (int dx = -reach; dx <= reach; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < w && ny < h) out[static_cast<size_t>(ny) * w + nx] = true;
          }
  return out;
}

std::vector<bool> maskOf(const Picture& p, int threshold) {
  std::vector<bool> m(p.pixels.size());
  for (size_t i = 0; i < m.size(); ++i) {
    const uint32_t c = p.pixels[i];
    m[i] = std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}) > static_cast<uint32_t>(threshold);
  }
  return m;
}

TEST(ShapeExportSvg, IndependentRendererDrawsWhatWeDraw) {
  const char* shapes[] = {
      // Colour runs, a translucent segment, a second stroke, a lone dot.
      "0,0,4294901760,1,100.5,-20,4294901760,0,100,100.5,2164260608,0,-150,80,4278255360,0,"
      "40,-60,4294967295,1,90,-80,4294967040,0,-60,-60,4294967295,1\r\n",
      // A star, closed, every arm its own colour.
      "0,-100,4294901760,1,29,-40,4294901760,0,95,-31,4294967040,0,47,15,4294967040,0,59,81,4278255360,0,"
      "0,50,4278255360,0,-59,81,4278255615,0,-47,15,4278255615,0,-95,-31,4294902015,0,-29,-40,4294902015,0,"
      "0,-100,4294967295,0\r\n",
      // Long shallow lines at fractional positions.
      "-300.25,10.75,4294967295,1,300.5,40.25,4294967295,0,-300,70.5,4288716960,0\r\n",
  };
  int index = 0;
  for (const char* shape : shapes) {
    SCOPED_TRACE(shape);
    const fs::path dir = freshFolder("rsvg-" + std::to_string(index++));
    spit(dir / "shape.txt", shape);
    const auto svg = runProgram(kTool, {"export", "shape.txt", "--to", "svg", "-o", "shape.svg"}, dir);
    ASSERT_EQ(svg.status, 0) << svg.err;
    // Our view: the SVG's user units as pixels, its viewBox's corner at (0, 0).
    std::smatch m;
    const std::string text = slurp(dir / "shape.svg");
    ASSERT_TRUE(std::regex_search(text, m, std::regex("viewBox=\"([-0-9.e]+) ([-0-9.e]+) ([0-9.e]+) ([0-9.e]+)\"")));
    const double left = std::stod(m[1]), top = std::stod(m[2]);
    const int w = std::stoi(m[3]), h = std::stoi(m[4]);
    const std::string origin = std::to_string(-left) + "," + std::to_string(-top);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    ASSERT_EQ(runProgram(kTool, {"render", "shape.txt", "-o", "ours.png", "--size", size, "--origin", origin}, dir)
                  .status,
              0);
    const auto rsvg = runProgram("/usr/bin/rsvg-convert",
                                 {"-b", "black", "-w", std::to_string(w), "-h", std::to_string(h), "-o", "rsvg.png",
                                  "shape.svg"},
                                 dir);
    ASSERT_EQ(rsvg.status, 0) << rsvg.err;
    const Picture ours = readPng((dir / "ours.png").string());
    const Picture theirs = readPng((dir / "rsvg.png").string());
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    // Every pixel we draw lies within 2 px of some ink of theirs, and every
    // clearly inked pixel of theirs within 2 px of ours: anti-aliasing and
    // the half-pixel offset between pixel centres and pixel corners allowed.
    const auto oursMask = maskOf(ours, 0), theirsFaint = maskOf(theirs, 0), theirsClear = maskOf(theirs, 48);
    const auto nearTheirs = grown(theirsFaint, w, h, 2), nearOurs = grown(oursMask, w, h, 2);
    int oursAlone = 0, theirsAlone = 0, inked = 0;
    for (size_t i = 0; i < oursMask.size(); ++i) {
      if (oursMask[i]) ++inked;
      if (oursMask[i] && !nearTheirs[i]) ++oursAlone;
      if (theirsClear[i] && !nearOurs[i]) ++theirsAlone;
    }
    EXPECT_GT(inked, 100);
    EXPECT_EQ(oursAlone, 0);
    EXPECT_EQ(theirsAlone, 0);
  }
}

}  // namespace
