// The frame loop driven frame by frame through the scripted device.
#include "editor_fixture.h"
#include "raster/draw.h"

namespace {

using vexlo_test::EditorTest;

raster::Colour screenAt(int x, int y) { return raster::readPixel(nullptr, static_cast<float>(x), static_cast<float>(y)); }

TEST_F(EditorTest, EachFrameRedrawsTheScreenWithTheIconSheetsOnBlack) {
  startEditor();
  raster::fillBox(nullptr, 0, 0, 639, 479, 0xFF336699);  // left over from "an earlier frame"
  frames(1);
  // Sheet pixels land at their offset from the sheet's top-left corner.
  struct Case {
    int x, y;
    raster::Colour expected;
  };
  const Case cases[] = {
      {1 + 2, 425 + 1, 0xFF010102},      // sheet 1 pixel (2, 1)
      {1 + 200, 425 + 53, 0xFF0135C8},   // near the bottom; the sheet runs 2 rows past the screen and is clipped
      {609 + 5, 343 + 30, 0xFF021E05},   // sheet 2 pixel (5, 30)
      {1 + 27, 425 + 10, 0xFF000000},    // a mask pixel of sheet 1: the background shows
      {609, 343 + 54, 0xFF000000},       // a mask pixel of sheet 2
      {320, 240, 0xFF000000},            // no shape yet
      {0, 0, 0xFF000000},
  };
  for (const Case& c : cases) EXPECT_EQ(screenAt(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(EditorTest, HiddenInterfaceDrawsNoIconSheets) {
  startEditor();
  state_->interfaceHidden = 1;
  frames(1);
  EXPECT_EQ(screenAt(1 + 2, 425 + 1), 0xFF000000u);
  EXPECT_EQ(screenAt(609 + 5, 343 + 30), 0xFF000000u);
}

TEST_F(EditorTest, EveryFrameReadsThePointerIncludingOutsideTheWindow) {
  startEditor();
  device::script::setPointer(100, 200, 2);
  frames(1);
  EXPECT_EQ(state_->mouseX, 100);
  EXPECT_EQ(state_->mouseY, 200);
  EXPECT_EQ(state_->mouseButtons, 2);
  device::script::pointerOutside();
  frames(3);
  EXPECT_EQ(state_->mouseX, -1);
  EXPECT_EQ(state_->mouseY, -1);
  EXPECT_EQ(state_->mouseButtons, -1);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 0);
}

TEST_F(EditorTest, EachFramePresentsOnceOnTheNextRetraceThenSleeps) {
  startEditor();
  frames(10);
  EXPECT_EQ(device::script::presentCount(), 10);
  // Ten retraces at 60 Hz, then the 1 ms sleep of the last frame.
  EXPECT_EQ(device::script::nowMicros(), 10 * device::script::kFramePeriodMicros + 1000);
}

TEST_F(EditorTest, TheWindowCloseButtonAsksToQuit) {
  startEditor();
  frames(2);
  device::script::requestClose();
  device::script::schedule(device::script::nowMicros() + 100'000, [] { device::script::holdKey(0x31); });  // N
  EXPECT_EQ(frame(), vexlo::FrameOutcome::running);
  device::script::releaseAllKeys();
  frames(1);
  device::script::requestClose();
  device::script::schedule(device::script::nowMicros() + 100'000, [] { device::script::holdKey(0x15); });  // Y
  EXPECT_EQ(frame(), vexlo::FrameOutcome::quit);
  vexlo::shutDown(*state_);
  EXPECT_FALSE(device::script::isOpen());
  EXPECT_EQ(state_->iconSheet1.width, 0);
}

}  // namespace
