// Editor start-up: the initial state, the fatal failures and their report.
#include <cmath>
#include <fstream>
#include <numbers>

#include "editor_fixture.h"

namespace {

using vexlo_test::EditorTest;

TEST_F(EditorTest, StartsWithEveryFieldAtItsInitialValue) {
  startEditor();
  const vexlo::EditorState& s = *state_;
  EXPECT_TRUE(device::script::isOpen());
  EXPECT_TRUE(device::script::pointerHidden());
  // (320, 240) is the middle of the 640 x 480 screen; the working shape starts on the same point.
  EXPECT_EQ(device::script::placedPointer().x, 320);
  EXPECT_EQ(device::script::placedPointer().y, 240);

  EXPECT_EQ(s.workingPolygon.vertexCount, 0);
  EXPECT_EQ(s.workingPolygon.x, 320.0);
  EXPECT_EQ(s.workingPolygon.y, 240.0);
  EXPECT_EQ(s.workingPolygon.scale, 1.0);
  EXPECT_EQ(s.workingPolygon.angle, 0.0);
  EXPECT_EQ(s.comparePolygon.vertexCount, 0);
  EXPECT_EQ(s.comparePolygon.x, 0.0);
  for (const kestrum::Polygon& slot : s.historySlots) {
    EXPECT_EQ(slot.vertexCount, 0);
    EXPECT_EQ(slot.scale, 1.0);
  }
  EXPECT_EQ(s.screenTarget.destination, nullptr);
  // pi / 90 radians is 2 degrees, so 180 steps make a full turn.
  EXPECT_EQ(s.rotationStep, std::numbers::pi / 90.0);
  EXPECT_EQ(s.gridFactor, 1);
  EXPECT_EQ(s.selectedColour, 0xFFFFFFFFu);
  EXPECT_EQ(s.alphaValue, 255.0);
  EXPECT_EQ(s.editLatch, 1);
  EXPECT_EQ(s.toggleLatch, 1);
  EXPECT_EQ(s.historyCount, 0);
  EXPECT_EQ(s.historyCursor, 1);
  EXPECT_EQ(s.backgroundMode, 1);
  EXPECT_EQ(s.showVertices, 1);
  EXPECT_EQ(s.scaleFactor, 1.0);
  EXPECT_EQ(s.spriteVisible, 0);

  // The backdrop placeholder is 5 x 5 of the mask colour; the sheets hold
  // the files' pictures.
  EXPECT_EQ(s.spriteImage.width, 5);
  EXPECT_EQ(s.spriteImage.height, 5);
  for (raster::Colour c : s.spriteImage.pixels) EXPECT_EQ(c, raster::kMaskColour);
  // These two stop the test on a mismatch, because the pixel lookups below depend on the sheets'
  // sizes.
  ASSERT_EQ(s.iconSheet1.width, 306);
  ASSERT_EQ(s.iconSheet2.height, 138);
  // The index is row * width + column: 1 * 306 + 2 is row 1, column 2, and the colour ends in the
  // bytes 01 and 02. Below, row 30 and column 5 go with 1E and 05.
  EXPECT_EQ(s.iconSheet1.pixels[1 * 306 + 2], 0xFF010102u);
  EXPECT_EQ(s.iconSheet2.pixels[30 * 30 + 5], 0xFF021E05u);
}

// Runs start-up twice, first without sheet 1, then without sheet 2, and expects the report to name
// the missing file.
TEST_F(EditorTest, MissingIconSheetIsFatalWithFileNotFound) {
  for (bool firstPresent : {false, true}) {
    device::script::reset();
    writeSheets(firstPresent, !firstPresent);
    // A sheet left from the earlier pass would hide the failure, so the file is deleted here;
    // removing one that does not exist is harmless.
    std::filesystem::remove(firstPresent ? vexlo::kIconSheet2File : vexlo::kIconSheet1File);
    vexlo::EditorState state;
    const vexlo::FatalError e = vexlo::startUp(state);
    EXPECT_EQ(e.number, 2);
    EXPECT_EQ(e.text, "file not found");
    const std::string report = vexlo::fatalReport(e);
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the report varies.
    EXPECT_EQ(report.rfind("Aborting due to runtime error 2 (file not found) ", 0), 0u) << report;
    EXPECT_NE(report.find(firstPresent ? "qzicons2.bmp" : "qzicons1.bmp"), std::string::npos) << report;
    // The window was open when the sheet was found missing; no frame was shown.
    EXPECT_TRUE(device::script::isOpen());
    EXPECT_EQ(device::script::presentCount(), 0);
    std::filesystem::remove(vexlo::kIconSheet1File);
  }
}

TEST_F(EditorTest, UnreadableIconSheetIsFatalWithFileIoError) {
  // Both sheets are written first, then the second is overwritten. The temporary stream closes at
  // the end of its statement, so startUp reads the finished file.
  writeSheets();
  { std::ofstream(vexlo::kIconSheet2File) << "not a bitmap"; }
  vexlo::EditorState state;
  const vexlo::FatalError e = vexlo::startUp(state);
  EXPECT_EQ(e.number, 3);
  EXPECT_EQ(vexlo::fatalReport(e).rfind("Aborting due to runtime error 3 (file I/O error) ", 0), 0u);
}

TEST_F(EditorTest, WindowThatCannotOpenIsFatalBeforeAnythingElse) {
  writeSheets();
  // Must come before startUp, which makes the open that is to fail.
  device::script::failNextOpen();
  vexlo::EditorState state;
  const vexlo::FatalError e = vexlo::startUp(state);
  EXPECT_NE(e.number, 0);
  EXPECT_EQ(vexlo::fatalReport(e).rfind("Aborting due to runtime error ", 0), 0u);
  EXPECT_FALSE(device::script::pointerHidden());
  EXPECT_EQ(state.iconSheet1.width, 0);  // nothing was loaded
}

}  // namespace
