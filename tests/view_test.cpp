// The view: camera, turning, zoom, the grid snap point, snap to vertex and
// the compare shape, driven through the real frame loop.
#include <cmath>
#include <numbers>
#include <vector>

#include "device/scancodes.h"
#include "editor_fixture.h"
#include "view.h"

namespace {

using vexlo_test::EditorTest;
using vexlo_test::screenAt;
namespace scan = device::scan;

TEST_F(EditorTest, PanKeysMoveTheCameraOnePixelPerFrame) {
  startEditor();
  holdKeyFor(scan::kW, 7);
  holdKeyFor(scan::kD, 3);
  EXPECT_EQ(state_->cameraY, -7);
  EXPECT_EQ(state_->cameraX, 3);
  EXPECT_EQ(state_->workingPolygon.x, 317.0);
  EXPECT_EQ(state_->workingPolygon.y, 247.0);
  // Opposite keys cancel; panning is never an edit.
  device::script::holdKey(scan::kA);
  device::script::holdKey(scan::kD);
  device::script::holdKey(scan::kS);
  frames(5);
  device::script::releaseAllKeys();
  frames(1);
  EXPECT_EQ(state_->cameraX, 3);
  EXPECT_EQ(state_->cameraY, -2);
  EXPECT_EQ(state_->historyPending, 0);
}

TEST_F(EditorTest, TurningSwitchesTheGridOffAndIsAnEdit) {
  startEditor();
  state_->gridSnap = 1;
  device::script::holdKey(scan::kLeft);
  frames(1);
  EXPECT_EQ(state_->workingPolygon.angle, std::numbers::pi / 90);
  EXPECT_EQ(state_->gridSnap, 0);
  EXPECT_EQ(state_->editLatch, 0);
  frames(44);
  EXPECT_EQ(vexlo::angleNumber(state_->workingPolygon.angle), 94);
  device::script::releaseKey(scan::kLeft);
  frames(1);
  EXPECT_EQ(state_->editLatch, 1);
  EXPECT_EQ(state_->historyCount, 1);  // the release recorded the turn

  // Not while shift-centre mode is on.
  state_->shiftCentreMode = 1;
  const double angle = state_->workingPolygon.angle;
  holdKeyFor(scan::kRight, 3);
  EXPECT_EQ(state_->workingPolygon.angle, angle);
}

TEST(ViewReadouts, AngleAndZoomNumbers) {
  const double step = std::numbers::pi / 90;
  double left = 0.0, right = 0.0;
  for (int i = 1; i <= 45; ++i) {
    left += step;
    right -= step;
    if (i == 1) {
      EXPECT_EQ(vexlo::angleNumber(left), 2);
      EXPECT_EQ(vexlo::angleNumber(right), -2);
    }
  }
  EXPECT_EQ(vexlo::angleNumber(left), 94);
  EXPECT_EQ(vexlo::angleNumber(right), -94);
  EXPECT_EQ(vexlo::angleNumber(0.0), 0);
  EXPECT_EQ(vexlo::zoomNumber(2.9999999999999996), 2);
  EXPECT_EQ(vexlo::zoomNumber(5.0), 5);
  EXPECT_EQ(vexlo::angleNumber(1e300), INT64_MAX / 6);  // unbounded turning cannot overflow
}

TEST_F(EditorTest, ZoomSteps04AndNeverGoesBelowOne) {
  startEditor();
  holdKeyFor(scan::kUp, 5);
  EXPECT_EQ(state_->workingPolygon.scale, 2.9999999999999996);
  EXPECT_EQ(vexlo::zoomNumber(state_->workingPolygon.scale), 2);
  holdKeyFor(scan::kUp, 5);
  EXPECT_EQ(state_->workingPolygon.scale, 5.0);

  state_->workingPolygon.scale = 1.4;
  holdKeyFor(scan::kDown, 1);
  EXPECT_EQ(state_->workingPolygon.scale, 1.0);
  // At 1.0 the key does nothing at all, not even arm a snapshot.
  state_->historyPending = 0;
  holdKeyFor(scan::kDown, 3);
  EXPECT_EQ(state_->workingPolygon.scale, 1.0);
  EXPECT_EQ(state_->historyPending, 0);
}

TEST_F(EditorTest, GridSnapPointIsTheCentreOfTheCellUnderThePointer) {
  startEditor();
  struct Case {
    int factor;
    double zoom;
    int mx, my;
    double sx, sy;
  };
  const Case cases[] = {
      {1, 1.0, 323, 247, 323.5, 247.5},
      {1, 1.0, 320, 240, 320.5, 240.5},  // on the origin's line: the positive side
      {1, 1.0, 317, 240, 316.5, 240.5},
      {10, 1.0, 330, 240, 335, 245},      // dx 10
      {10, 1.0, 310, 240, 305, 245},      // dx -10
      {10, 1.0, 311, 240, 315, 245},      // dx -9
      {1, 1.4, 330, 240, 320 + 10.5, 240.7},  // cell 1.4: q 7
  };
  for (const Case& c : cases) {
    state_->gridFactor = c.factor;
    state_->workingPolygon.scale = c.zoom;
    pointer(c.mx, c.my);
    frames(1);
    EXPECT_DOUBLE_EQ(state_->snapX, c.sx) << c.factor << " " << c.zoom << " " << c.mx;
    EXPECT_DOUBLE_EQ(state_->snapY, c.sy) << c.factor << " " << c.zoom << " " << c.my;
  }
}

TEST_F(EditorTest, AVertexAddedOnTheGridLandsOnACellCentre) {
  startEditor();
  state_->gridSnap = 1;
  click(323, 247);
  ASSERT_EQ(state_->workingPolygon.vertexCount, 1);
  EXPECT_EQ(vertex(0).x, 3.5);
  EXPECT_EQ(vertex(0).y, 7.5);
}

TEST_F(EditorTest, SnapToVertexCatchesWithinAStrictNinePixelSquare) {
  startEditor();
  state_->snapToVertex = 1;
  // Shape coordinates equal screen offsets from (320, 240).
  struct Case {
    double vx, vy;
    bool caught;
  };
  for (Case c : {Case{9, 0, false}, Case{8, 8, true}, Case{-8, 8, true}, Case{0, -9, false}, Case{8.5, 0, true}}) {
    kestrum::REMOVEVERTEX(state_->workingPolygon, 0);
    addVertexAt(c.vx, c.vy);
    pointer(320, 240);
    frames(1);
    EXPECT_EQ(state_->pickX, c.caught ? 320 + c.vx : 320.0) << c.vx << "," << c.vy;
    EXPECT_EQ(state_->pickY, c.caught ? 240 + c.vy : 240.0) << c.vx << "," << c.vy;
    // A caught vertex gets a yellow catch circle; its top pixel is 4 above.
    const bool yellow = screenAt(static_cast<int>(std::lround(320 + c.vx)), static_cast<int>(std::lround(240 + c.vy - 4))) == 0xFFFFFF00u;
    EXPECT_EQ(yellow, c.caught) << c.vx << "," << c.vy;
  }
}

TEST_F(EditorTest, TheHighestCaughtIndexDecidesAndTheGridIgnoresIt) {
  startEditor();
  state_->snapToVertex = 1;
  addVertexAt(3, 0);
  addVertexAt(-4, 2);
  addVertexAt(50, 50);
  pointer(320, 240);
  frames(1);
  EXPECT_EQ(state_->pickX, 316.0);
  EXPECT_EQ(state_->pickY, 242.0);
  EXPECT_EQ(screenAt(323, 240 - 4), 0xFFFFFF00u);  // both caught vertices have circles
  EXPECT_EQ(screenAt(316, 242 - 4), 0xFFFFFF00u);

  state_->gridSnap = 1;
  click(320, 240);
  ASSERT_EQ(state_->workingPolygon.vertexCount, 4);
  EXPECT_EQ(vertex(3).x, 0.5);  // the grid snap point, not the caught vertex
  EXPECT_EQ(vertex(3).y, 0.5);
}

TEST_F(EditorTest, TheCompareShapeFollowsThePointerAtTheWorkingZoom) {
  startEditor();
  kestrum::ADDVERTEX(state_->comparePolygon, 10, 0, 0xFFFFFFFF, 0, 1);
  pointer(100, 150);
  frames(1);
  EXPECT_EQ(state_->comparePolygon.x, 100.0);
  EXPECT_EQ(state_->comparePolygon.y, 150.0);
  EXPECT_EQ(screenAt(110, 150), 0xFFFFFFFFu);
  // During a zoom it follows one frame behind.
  device::script::holdKey(scan::kUp);
  frames(1);
  EXPECT_EQ(state_->comparePolygon.scale, 1.0);
  frames(1);
  EXPECT_EQ(state_->comparePolygon.scale, 1.4);
  device::script::releaseKey(scan::kUp);
  frames(1);
  EXPECT_EQ(screenAt(114, 150), 0xFFFFFFFFu);  // (10, 0) at zoom 1.4 from the pointer
}

TEST_F(EditorTest, SnapMarkerIsABlueCrossAboveAndLeftOfTheIcons) {
  startEditor();
  state_->gridSnap = 1;
  pointer(100, 100);
  frames(1);
  EXPECT_EQ(screenAt(95, 95), 0xFF0000FFu);  // (snap - 5, snap - 5) with snap (100.5, 100.5)
  EXPECT_EQ(screenAt(105, 95), 0xFF0000FFu);
  pointer(100, 342);  // level with the second sheet's top: no marker
  frames(1);
  EXPECT_NE(screenAt(95, 338), 0xFF0000FFu);  // snap y 342.5: the cross would start at 337.5
  state_->interfaceHidden = 1;  // hidden: shown everywhere
  frames(1);
  EXPECT_EQ(screenAt(95, 338), 0xFF0000FFu);
}

TEST_F(EditorTest, ViewCommands) {
  startEditor();
  state_->cameraX = 5;
  state_->cameraY = -3;
  state_->workingPolygon.scale = 3.0;
  state_->workingPolygon.angle = 0.5;
  vexlo::homeCamera(*state_);
  vexlo::noZoom(*state_);
  EXPECT_EQ(state_->cameraX, 0);
  EXPECT_EQ(state_->cameraY, 0);
  EXPECT_EQ(state_->workingPolygon.scale, 1.0);
  EXPECT_EQ(state_->workingPolygon.angle, 0.5);
  vexlo::toggleGridSnap(*state_);  // on: the angle goes back to 0
  EXPECT_EQ(state_->gridSnap, 1);
  EXPECT_EQ(state_->workingPolygon.angle, 0.0);
  state_->workingPolygon.angle = 0.25;
  vexlo::toggleGridSnap(*state_);  // off: the angle stays
  EXPECT_EQ(state_->gridSnap, 0);
  EXPECT_EQ(state_->workingPolygon.angle, 0.25);
  vexlo::zeroRotation(*state_);
  EXPECT_EQ(state_->workingPolygon.angle, 0.0);
  vexlo::toggleSnapToVertex(*state_);
  EXPECT_EQ(state_->snapToVertex, 1);
  vexlo::toggleSnapToVertex(*state_);
  EXPECT_EQ(state_->snapToVertex, 0);

  int up[3], down[3];
  for (int i = 0; i < 3; ++i) {
    vexlo::gridFactorUp(*state_);
    up[i] = state_->gridFactor;
  }
  for (int i = 0; i < 3; ++i) {
    vexlo::gridFactorDown(*state_);
    down[i] = state_->gridFactor;
  }
  EXPECT_EQ(std::vector<int>(up, up + 3), (std::vector<int>{5, 10, 1}));
  EXPECT_EQ(std::vector<int>(down, down + 3), (std::vector<int>{10, 5, 1}));
}

}  // namespace
