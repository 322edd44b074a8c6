// The scripted device: virtual clock, scheduled input, typed lines with echo.
#include <gtest/gtest.h>

#include "device/device.h"
#include "device/scancodes.h"
#include "device/scripted.h"
#include "raster/console.h"
#include "raster/draw.h"
#include "raster/font.h"

namespace {

namespace script = device::script;

// Drives a program's device calls against a script: tests queue keys, pointer positions, lines and
// close requests through script, then read them back through device as a program would. The device
// state is shared by the whole process, so SetUp resets it before each fixture test, and expected
// times count from zero. Time moves inside the device's waiting calls, and that is when scheduled
// input arrives. The Console tests use no fixture and set the cursor themselves, checking the text
// drawing that the echo of typed lines relies on.
class ScriptedDevice : public ::testing::Test {
 protected:
  void SetUp() override { script::reset(); }
};

TEST_F(ScriptedDevice, ClockMovesOnlyWhenTheProgramSleepsOrWaitsForTheRetrace) {
  EXPECT_EQ(script::nowMicros(), 0);
  device::readPointer();
  device::keyHeld(device::scan::kA);
  device::lockScreen();
  device::unlockScreen();
  EXPECT_EQ(script::nowMicros(), 0);
  device::sleepMs(5);
  EXPECT_EQ(script::nowMicros(), 5000);
  // From 5000 the wait ends at the first frame boundary, not one full period later, so the clock
  // equals exactly one period.
  device::waitRetrace();  // next 60 Hz boundary
  EXPECT_EQ(script::nowMicros(), script::kFramePeriodMicros);
  device::waitRetrace();
  EXPECT_EQ(script::nowMicros(), 2 * script::kFramePeriodMicros);
  // One lock and unlock pair and two retrace waits add up to a single present.
  EXPECT_EQ(script::presentCount(), 1);
}

TEST_F(ScriptedDevice, KeysAndPointerAreWhatTheScriptSays) {
  // Until the script places a pointer, its position and buttons read as -1.
  EXPECT_EQ(device::readPointer().x, -1);
  EXPECT_EQ(device::readPointer().buttons, -1);
  script::setPointer(10, 20, 2);
  EXPECT_EQ(device::readPointer().y, 20);
  EXPECT_EQ(device::readPointer().buttons, 2);
  script::holdKey(device::scan::kQ);
  EXPECT_TRUE(device::keyHeld(device::scan::kQ));
  EXPECT_FALSE(device::keyHeld(device::scan::kW));
  for (int bad : {-1, device::scan::kCount, 100000}) EXPECT_FALSE(device::keyHeld(bad));
  script::releaseKey(device::scan::kQ);
  EXPECT_FALSE(device::keyHeld(device::scan::kQ));
}

TEST_F(ScriptedDevice, ScheduledInputComesDueWhileTheProgramWaits) {
  // A program that polls a key with 1 ms sleeps, as a yes/no question does.
  script::schedule(250'000, [] { script::holdKey(device::scan::kY); });
  int polls = 0;
  while (!device::keyHeld(device::scan::kY)) {
    device::sleepMs(1);
    ++polls;
  }
  // The key is tested before each sleep, so the 250th sleep of 1000 microseconds lands exactly on
  // 250'000, and input due at that instant must already count.
  EXPECT_EQ(polls, 250);
  EXPECT_EQ(script::nowMicros(), 250'000);
}

TEST_F(ScriptedDevice, CloseRequestIsReportedOnce) {
  EXPECT_FALSE(device::takeCloseRequest());
  script::requestClose();
  EXPECT_TRUE(device::takeCloseRequest());
  EXPECT_FALSE(device::takeCloseRequest());
}

TEST_F(ScriptedDevice, TypedLinesAreEchoedAtTheConsoleCursor) {
  raster::clearScreen();
  raster::consoleLocate(14, 1);
  raster::consoleSetColour(0xFFFFFFFF);
  script::typeLine("ab,c");
  EXPECT_EQ(device::readLine(), "ab,c");
  // The echo stands in row 14 from column 1 on (cells count from 1): 'a' in
  // the cell whose top-left pixel is (0, 104).
  const raster::GlyphRows& a = raster::glyph('a');
  // Row 14 starts at y = (14 - 1) * 8 = 104. The high bit of a glyph row is its leftmost pixel,
  // and clear bits must read opaque black.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(raster::readPixel(nullptr, x, 104 + y), (a[y] & (0x80 >> x)) ? 0xFFFFFFFFu : 0xFF000000u);
  EXPECT_EQ(raster::consoleCursor().column, 5);
  // Enter is held as the read returns, and no longer once the clock moves.
  EXPECT_TRUE(device::keyHeld(device::scan::kEnter));
  device::sleepMs(1);
  EXPECT_FALSE(device::keyHeld(device::scan::kEnter));
}

TEST_F(ScriptedDevice, ALineEndedWithoutEnterHeldSaysSo) {
  script::typeLine("x", false);
  EXPECT_EQ(device::readLine(), "x");
  EXPECT_FALSE(device::keyHeld(device::scan::kEnter));
}

TEST_F(ScriptedDevice, ALineTypedLaterIsWaitedFor) {
  script::schedule(40'000, [] { script::typeLine("later"); });
  EXPECT_EQ(device::readLine(), "later");
  // Only a lower bound, because the wait inside readLine may step past the due time.
  EXPECT_GE(script::nowMicros(), 40'000);
}

using ScriptedDeviceDeathTest = ScriptedDevice;

TEST_F(ScriptedDeviceDeathTest, AWaitTheScriptNeverAnswersFailsInsteadOfHanging) {
  // The statement runs in a child process, so the clock and keys here stay untouched for the
  // second check.
  EXPECT_DEATH(
      {
        while (!device::keyHeld(device::scan::kY)) device::sleepMs(1);
      },
      "waiting for input the script never gives");
  EXPECT_DEATH(device::readLine(), "readLine was called");
}

TEST(Console, BackspaceRestoresTheCellUnderTheEcho) {
  raster::clearScreen();
  raster::fillBox(nullptr, 0, 96, 639, 103, 0xFF204060);  // a coloured row 13
  raster::consoleLocate(13, 2);
  raster::consoleSetColour(0xFFFFFFFF);
  raster::LineEditor editor;
  // A copy, so it keeps the coloured row while the editor draws over it.
  const std::vector<raster::Colour> before = raster::screen().pixels;
  editor.type('W');
  editor.type('X');
  EXPECT_EQ(editor.text(), "WX");
  // Without this, an editor that drew nothing would pass the final comparison.
  EXPECT_NE(raster::screen().pixels, before);
  editor.backspace();
  editor.backspace();
  editor.backspace();  // nothing left: no effect
  EXPECT_EQ(editor.text(), "");
  EXPECT_EQ(raster::screen().pixels, before);
  EXPECT_EQ(raster::consoleCursor().column, 2);
}

TEST(Console, PrintWrapsAfterTheLastColumn) {
  raster::consoleLocate(3, 78);
  // The letters fill columns 78, 79 and 80, and the cursor moves to row 4 at once, without waiting
  // for a fourth letter.
  raster::consolePrint("abc");
  EXPECT_EQ(raster::consoleCursor().row, 4);
  EXPECT_EQ(raster::consoleCursor().column, 1);
  raster::consoleLocate(100, -5);  // clamped into the grid
  EXPECT_EQ(raster::consoleCursor().row, 60);
  EXPECT_EQ(raster::consoleCursor().column, 1);
  // The last cell, row 60, column 80: its top-left pixel is (632, 472).
  raster::consoleLocate(60, 80);
  raster::consoleSetColour(0xFFFFFFFF);
  // Clearing must leave the cursor alone, since the '#' is still expected in the last cell.
  raster::clearScreen();
  raster::consolePrint("#");
  const raster::GlyphRows& hash = raster::glyph('#');
  // Covers the last cell and its three neighbours: had the console scrolled after the last column,
  // the glyph would show up 8 pixels higher.
  for (int y = 464; y < 480; ++y)
    for (int x = 624; x < 640; ++x) {
      const bool inCell = x >= 632 && y >= 472;
      const bool set = inCell && (hash[y - 472] & (0x80 >> (x - 632)));
      EXPECT_EQ(raster::readPixel(nullptr, x, y), set ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
  EXPECT_EQ(raster::consoleCursor().row, 60);
  EXPECT_EQ(raster::consoleCursor().column, 1);
}

}  // namespace
