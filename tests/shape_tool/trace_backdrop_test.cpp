// A traced outline over its sprite on the editor's screen: the sprite is
// loaded as the backdrop (F7) and the outline as the shape (F3) in
// vexlo-replay, and the screenshot shows the outline along the sprite's
// edge, within a pixel of it all round.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "png_read.h"
#include "sprite_files.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using namespace shape_tool_test;

const std::string kTool = SHAPE_TOOL;
const std::string kReplay = REPLAY_TOOL;
constexpr uint32_t kOutline = 0xFF00FF00;

// A blob with a hole and a notch, odd sides so the backdrop's centring rounds.
Mask blob() {
  Mask m;
  m.width = 101;
  m.height = 77;
  for (int y = 0; y < m.height; ++y) {
    for (int x = 0; x < m.width; ++x) {
      const double dx = x - 50.0, dy = y - 38.0, r = std::hypot(dx, dy);
      const double edge = 33 + 5 * std::sin(5 * std::atan2(dy, dx));
      const bool notch = x > 70 && std::abs(dy) < 4;
      m.solid.push_back(r < edge && r > 9 && !notch);
    }
  }
  return m;
}

// The screen with the backdrop and the outline, panel and markers hidden.
Picture shotOf(const fs::path& dir, const std::string& shape) {
  spit(dir / "shot.vxs", "press F3\ntype " + shape + "\nwait 2\npress F7\ntype sprite.bmp\nwait 2\npress F9\nwait 1\n"
                         "press T\nwait 1\noutside\nwait 2\nshot editor.png\n");
  const auto run = runProgram(kReplay, {"shot.vxs", "--dir", dir.string()}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  return readPng((dir / "editor.png").string());
}

struct Agreement {
  int outlinePixels = 0, strayOutline = 0;  // outline pixels, those not within 1 of a sprite edge pixel
  int edgePixels = 0, bareEdge = 0;         // sprite edge pixels, those without outline within 1
};

// Sprite pixel (i, j) is on the screen at (left + i, top + j), where the
// editor puts the backdrop: round(320 - w/2), round(240 - h/2), halves away
// from zero.
Agreement compare(const Picture& screen, const Mask& sprite) {
  const int left = static_cast<int>(std::round(320 - sprite.width / 2.0));
  const int top = static_cast<int>(std::round(240 - sprite.height / 2.0));
  const auto edgeAt = [&](int sx, int sy) {
    const int x = sx - left, y = sy - top;
    return sprite.at(x, y) && (!sprite.at(x - 1, y) || !sprite.at(x + 1, y) || !sprite.at(x, y - 1) || !sprite.at(x, y + 1));
  };
  const auto near = [](int x, int y, auto&& test) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (test(x + dx, y + dy)) return true;
      }
    }
    return false;
  };
  const auto outlineAt = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < screen.width && y < screen.height && screen.at(x, y) == kOutline;
  };
  Agreement a;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      if (outlineAt(x, y)) {
        ++a.outlinePixels;
        a.strayOutline += !near(x, y, edgeAt);
      }
      if (edgeAt(x, y)) {
        ++a.edgePixels;
        a.bareEdge += !near(x, y, outlineAt);
      }
    }
  }
  return a;
}

TEST(TraceOnBackdrop, TheOutlineLiesOnTheSpritesEdgeOnTheScreen) {
  const fs::path dir = freshFolder("trace-backdrop");
  const Mask sprite = blob();
  ASSERT_TRUE(writeSpriteBmp(spriteImage(sprite), (dir / "sprite.bmp").string()));
  ASSERT_EQ(runProgram(kTool, {"trace", "sprite.bmp", "-o", "outline.poly", "--colour", "00FF00"}, dir).status, 0);
  const Picture screen = shotOf(dir, "outline.poly");
  ASSERT_EQ(screen.width, 640);
  ASSERT_EQ(screen.height, 480);
  // The backdrop is where the comparison expects it: ink only on sprite pixels.
  const int left = static_cast<int>(std::round(320 - sprite.width / 2.0));
  const int top = static_cast<int>(std::round(240 - sprite.height / 2.0));
  int ink = 0, strayInk = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (screen.at(x, y) != (kSpriteInk | 0xFF000000u)) continue;
      ++ink;
      strayInk += !sprite.at(x - left, y - top);
    }
  }
  EXPECT_GT(ink, 1000);
  EXPECT_EQ(strayInk, 0);
  const Agreement a = compare(screen, sprite);
  EXPECT_GT(a.outlinePixels, 200);
  EXPECT_GT(a.edgePixels, 200);
  EXPECT_EQ(a.strayOutline, 0);
  EXPECT_EQ(a.bareEdge, 0);

  // The same outline from the picture's corner lies elsewhere, and the
  // comparison says so.
  ASSERT_EQ(runProgram(kTool, {"trace", "sprite.bmp", "-o", "corner.poly", "--colour", "00FF00", "--origin", "corner"},
                       dir).status, 0);
  const Agreement off = compare(shotOf(dir, "corner.poly"), sprite);
  EXPECT_GT(off.strayOutline, off.outlinePixels / 2);
  EXPECT_GT(off.bareEdge, off.edgePixels / 2);
}

}  // namespace
