// Command keys and icon clicks: order, latches and what each command does.
#include "commands.h"
#include "device/scancodes.h"
#include "editor_fixture.h"

namespace {

using vexlo_test::EditorTest;
using vexlo_test::pressLater;
using vexlo_test::screenAt;
namespace scan = device::scan;

// Flattens a shape to its stored x and y so that a whole outline can be compared in one
// expectation. Colour and pen-up are left out, so tests that care about them must check them per
// vertex.
std::vector<std::pair<double, double>> pointsOf(const kestrum::Polygon& p) {
  std::vector<std::pair<double, double>> out;
  for (int i = 0; i < p.vertexCount; ++i) out.emplace_back(p.vertices[i].x, p.vertices[i].y);
  return out;
}

TEST_F(EditorTest, VertexUpAndDownWrapAndActOncePerPress) {
  startEditor();
  addVertexAt(0, 0);
  addVertexAt(10, 0);
  addVertexAt(20, 0);
  state_->selectedVertex = 2;
  // With three vertices a step up from 2 wraps to 0, and the step down from 0 wraps back to 2.
  holdKeyFor(scan::kPageUp, 1);
  EXPECT_EQ(state_->selectedVertex, 0);
  holdKeyFor(scan::kPageDown, 1);
  EXPECT_EQ(state_->selectedVertex, 2);
  holdKeyFor(scan::kPageUp, 30);  // held: one step only
  EXPECT_EQ(state_->selectedVertex, 0);

  // PgUp held, then PgDn too: nothing until both are released.
  device::script::holdKey(scan::kPageUp);
  frames(1);
  device::script::holdKey(scan::kPageDown);
  // PgUp has already moved the selection from 0 to 1. If PgDn acted while PgUp is down, the
  // selection would be back at 0.
  frames(3);
  EXPECT_EQ(state_->selectedVertex, 1);
  device::script::releaseAllKeys();
  // The latch re-arms in a frame that sees neither key down. Without this frame the next PgDn
  // could still count as part of the old press.
  frames(1);
  holdKeyFor(scan::kPageDown, 1);
  EXPECT_EQ(state_->selectedVertex, 0);
}

// Wrapping with no vertices: a step up lands on 0, while a step down goes to the last index, count
// - 1, which is -1 here. Code that uses selectedVertex must therefore expect -1.
TEST_F(EditorTest, VertexUpAndDownOnAnEmptyShape) {
  startEditor();
  holdKeyFor(scan::kPageUp, 1);
  EXPECT_EQ(state_->selectedVertex, 0);
  holdKeyFor(scan::kPageDown, 1);
  EXPECT_EQ(state_->selectedVertex, -1);
}

TEST_F(EditorTest, IconClicksActOncePerClickAndNotWithBothButtons) {
  startEditor();
  for (int i = 0; i < 4; ++i) addVertexAt(i * 10, 0);
  state_->selectedVertex = 0;
  // Icon 7 (vertex up) is the cell c = 6, r = 0 of the first sheet.
  const int x = 6 * 27 + 14, y = 438;
  // The point is (176, 438), with 14 added to aim near the middle of a 27-pixel cell. Two separate
  // clicks give two steps, 0 to 2.
  click(x, y);
  click(x, y);
  EXPECT_EQ(state_->selectedVertex, 2);
  pointer(x, y, 1);
  frames(10);  // held: one step
  pointer(x, y, 0);
  frames(1);
  EXPECT_EQ(state_->selectedVertex, 3);
  // Button value 3 means both buttons at once. A step from 3 would have wrapped to 0, so an
  // unchanged 3 shows that the click was ignored.
  click(x, y, 3);
  EXPECT_EQ(state_->selectedVertex, 3);
}

TEST_F(EditorTest, GridFactorKeysCycle) {
  startEditor();
  std::vector<int> seen;
  // Each press lasts two frames but moves one place in the cycle 1, 5, 10. Key 2 walks it
  // backwards, so from 1 it wraps to 10.
  for (int i = 0; i < 3; ++i) {
    holdKeyFor(scan::k1, 2);
    seen.push_back(state_->gridFactor);
  }
  holdKeyFor(scan::k2, 1);
  seen.push_back(state_->gridFactor);
  EXPECT_EQ(seen, (std::vector<int>{5, 10, 1, 10}));
}

TEST_F(EditorTest, CloseAppendsVertexZeroInTheSelectedColour) {
  startEditor();
  addVertexAt(0, 0);
  addVertexAt(10, 0);
  addVertexAt(10, 10);
  state_->selectedColour = 0xFFFF0000;
  state_->insertMode = 1;
  // Vertex markers are switched off so that the pixel read below shows the line itself.
  state_->showVertices = 0;
  holdKeyFor(scan::kE, 3);
  ASSERT_EQ(state_->workingPolygon.vertexCount, 4);
  EXPECT_EQ(vertex(3).x, 0.0);
  EXPECT_EQ(vertex(3).y, 0.0);
  EXPECT_EQ(vertex(3).colour, 0xFFFF0000u);
  EXPECT_EQ(state_->insertMode, 0);
  // Model (0, 0) is drawn at screen (320, 240), so this pixel is (5, 5), the middle of the closing
  // segment. A segment takes the colour of the vertex it ends at, here the new vertex 3.
  EXPECT_EQ(screenAt(325, 245), 0xFFFF0000u);  // the closing segment (10, 10) -> (0, 0)
  // Closing does not look at whether the shape is closed already: a second press appends vertex
  // zero again.
  holdKeyFor(scan::kE, 1);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 5);
  EXPECT_EQ(vertex(4).x, 0.0);
}

// Clicks in a turned view give coordinates that are not whole numbers. The comparisons are exact
// on purpose: the closing vertex has to be a copy of vertex zero, since a trip through screen
// coordinates could bring in rounding.
TEST_F(EditorTest, CloseInATurnedViewLandsExactlyOnVertexZero) {
  startEditor();
  holdKeyFor(scan::kLeft, 15);  // 30 degrees
  click(400, 260);
  click(350, 300);
  holdKeyFor(scan::kE, 1);
  ASSERT_EQ(state_->workingPolygon.vertexCount, 3);
  EXPECT_EQ(vertex(2).x, vertex(0).x);
  EXPECT_EQ(vertex(2).y, vertex(0).y);
  const kestrum::Vertex a = kestrum::READVERTEXREALPOSITION(state_->workingPolygon, 0);
  const kestrum::Vertex b = kestrum::READVERTEXREALPOSITION(state_->workingPolygon, 2);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
}

// With no vertex zero to copy nothing is appended, yet the command still ends the shift-centre
// mode.
TEST_F(EditorTest, CloseOnAnEmptyShapeAppendsNothing) {
  startEditor();
  state_->shiftCentreMode = 1;
  holdKeyFor(scan::kE, 1);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 0);
  EXPECT_EQ(state_->shiftCentreMode, 0);
}

TEST_F(EditorTest, MirrorReflectsAcrossTheLastVertex) {
  startEditor();
  addVertexAt(0, 0, 0xFF000001);
  addVertexAt(10, 5, 0xFF000002, 1);
  addVertexAt(20, 0, 0xFF000003);
  // Mirroring walks back from the vertex before the last and appends x' = 2 * 20 - x with y
  // unchanged: (10, 5) gives (30, 5), then (0, 0) gives (40, 0). The last vertex is the axis and
  // is not doubled.
  holdKeyFor(scan::kM, 2);
  EXPECT_EQ(pointsOf(state_->workingPolygon),
            (std::vector<std::pair<double, double>>{{0, 0}, {10, 5}, {20, 0}, {30, 5}, {40, 0}}));
  // Colours are shifted by one against positions because a colour belongs to the segment ending at
  // its vertex. Segment 2-3 mirrors segment 1-2, so vertex 3 takes the colour of vertex 2, and
  // vertex 4 that of vertex 1.
  EXPECT_EQ(vertex(3).colour, 0xFF000003u);
  EXPECT_EQ(vertex(4).colour, 0xFF000002u);
  EXPECT_EQ(vertex(3).penUp, 0);
  EXPECT_EQ(vertex(4).penUp, 0);  // mirrored vertices never carry pen-up
}

TEST_F(EditorTest, MirrorOfOneVertexChangesNothingButIsStillAnEdit) {
  startEditor();
  addVertexAt(3, 4);
  device::script::holdKey(scan::kM);
  frames(1);
  // Zero means disarmed: the key press used up the latch even though there was nothing to reflect.
  EXPECT_EQ(state_->editLatch, 0);
  device::script::releaseKey(scan::kM);
  frames(1);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 1);
  EXPECT_EQ(state_->historyCount, 1);  // the release recorded a snapshot
}

TEST_F(EditorTest, RemoveVertexSelectsTheOneBefore) {
  startEditor();
  struct Case {
    int count, selected;
    std::vector<double> remainingX;
    int selectedAfter;
  };
  // The selection drops by one; if that falls below zero it becomes the last index of what
  // remains. For {3, 0} two vertices are left, so it is 1; for {1, 0} and {0, 0} none are left, so
  // it is -1.
  const Case cases[] = {
      {3, 2, {0, 1}, 1},
      {3, 0, {1, 2}, 1},
      {1, 0, {}, -1},
      {0, 0, {}, -1},
      {3, 9, {0, 1}, 8},  // a stale selection removes the last vertex and stays stale
  };
  for (const Case& c : cases) {
    kestrum::CLEARVERTICES(state_->workingPolygon);
    for (int i = 0; i < c.count; ++i) addVertexAt(i, 0);
    // Set after the vertices are added, so that each case starts from its own selection whatever
    // the previous case left behind.
    state_->selectedVertex = c.selected;
    holdKeyFor(scan::kV, 1);
    std::vector<double> xs;
    for (int i = 0; i < state_->workingPolygon.vertexCount; ++i) xs.push_back(vertex(i).x);
    EXPECT_EQ(xs, c.remainingX) << c.count << " " << c.selected;
    EXPECT_EQ(state_->selectedVertex, c.selectedAfter) << c.count << " " << c.selected;
  }
}

TEST_F(EditorTest, ModeCommandsStartOneModeAndEndTheOther) {
  startEditor();
  state_->workingPolygon.angle = 0.3;
  holdKeyFor(scan::kI, 1);
  EXPECT_EQ(state_->insertMode, 1);
  holdKeyFor(scan::kF, 1);
  EXPECT_EQ(state_->insertMode, 0);
  EXPECT_EQ(state_->shiftCentreMode, 1);
  // Starting shift-centre mode also turns the shape back to angle 0, so the 0.3 set above is lost.
  EXPECT_EQ(state_->workingPolygon.angle, 0.0);
  holdKeyFor(scan::kI, 1);
  EXPECT_EQ(state_->shiftCentreMode, 0);
}

TEST_F(EditorTest, InsertModeByKeyThenClickInserts) {
  startEditor();
  addVertexAt(0, 0);
  addVertexAt(40, 0);
  state_->selectedVertex = 1;
  holdKeyFor(scan::kI, 1);
  click(340, 200);
  ASSERT_EQ(state_->workingPolygon.vertexCount, 3);
  // The click at (340, 200) lies 20 right of and 40 above the origin at (320, 240), and y grows
  // downwards. The new vertex takes the selected index 1 and pushes (40, 0) to index 2.
  EXPECT_EQ(vertex(1).x, 20.0);
  EXPECT_EQ(vertex(1).y, -40.0);
}

TEST_F(EditorTest, TogglesActOncePerPress) {
  startEditor();
  holdKeyFor(scan::kTab, 5);
  EXPECT_EQ(state_->backgroundMode, 2);
  holdKeyFor(scan::kTab, 1);
  EXPECT_EQ(state_->backgroundMode, 1);
  // The hold is an even number of frames on purpose: a toggle acting in each frame would flip four
  // times and end where it began.
  holdKeyFor(scan::kT, 4);
  EXPECT_EQ(state_->showVertices, 0);
  holdKeyFor(scan::kF8, 4);
  EXPECT_EQ(state_->spriteVisible, 1);
  holdKeyFor(scan::kO, 4);
  EXPECT_EQ(state_->gridSnap, 1);
  holdKeyFor(scan::kX, 4);
  EXPECT_EQ(state_->snapToVertex, 1);
}

TEST_F(EditorTest, TheLatchGroupsDoNotBlockEachOther) {
  startEditor();
  addVertexAt(0, 0);
  addVertexAt(10, 0);
  device::script::holdKey(scan::kPageUp);
  frames(2);
  device::script::holdKey(scan::kE);  // editing group, while a toggle key is held
  frames(1);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 3);
  device::script::holdKey(scan::kT);  // another toggle: blocked by PgUp
  frames(1);
  EXPECT_EQ(state_->showVertices, 1);
  device::script::releaseKey(scan::kPageUp);
  device::script::releaseKey(scan::kT);
  // E stays down here, but no toggle key does, so the toggle latch re-arms while the editing latch
  // remains used up.
  frames(1);
  device::script::holdKey(scan::kT);  // toggle while E is held
  frames(1);
  EXPECT_EQ(state_->showVertices, 0);
}

TEST_F(EditorTest, AnotherEditingKeyHeldKeepsEFromActing) {
  startEditor();
  addVertexAt(0, 0);
  addVertexAt(10, 0);
  state_->workingFile = "held.txt";
  device::script::holdKey(scan::kF1);  // save: no latch, but in the editing group
  frames(1);
  device::script::holdKey(scan::kE);
  frames(3);
  // E is ignored while F1 is down, and holding it longer does not help. Both keys must be up for a
  // frame before a new press of E closes the shape.
  EXPECT_EQ(state_->workingPolygon.vertexCount, 2);
  device::script::releaseKey(scan::kF1);
  device::script::releaseKey(scan::kE);
  frames(1);
  holdKeyFor(scan::kE, 1);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 3);
}

TEST_F(EditorTest, CommandsInOneFrameSeeEachOthersChanges) {
  startEditor();
  addVertexAt(0, 0);
  addVertexAt(10, 5);
  addVertexAt(20, 0);
  // Close comes first and disarms the editing latch: mirror does not act.
  device::script::holdKey(scan::kE);
  device::script::holdKey(scan::kM);
  frames(1);
  device::script::releaseAllKeys();
  frames(1);
  // Three vertices plus the closing one. Had mirror run on the closed shape as well, it would have
  // added three more and given 7.
  EXPECT_EQ(state_->workingPolygon.vertexCount, 4);
}

TEST_F(EditorTest, UnlatchedViewCommandsActEveryFrameAndRecordNothing) {
  startEditor();
  addVertexAt(0, 0);
  addVertexAt(4, 0);
  addVertexAt(4, 2);
  state_->cameraX = 7;
  state_->workingPolygon.scale = 3.0;
  state_->workingPolygon.angle = 0.2;
  device::script::holdKey(scan::kC);
  device::script::holdKey(scan::kH);
  device::script::holdKey(scan::kZ);
  device::script::holdKey(scan::k0);
  frames(3);
  device::script::releaseAllKeys();
  frames(2);
  // Centring subtracts the mean of the vertices, (0 + 4 + 4) / 3 = 8/3, not the middle of the
  // bounding box, which would give -2. Repeating it changes nothing beyond rounding, hence the
  // tolerant comparison.
  EXPECT_DOUBLE_EQ(vertex(0).x, -8.0 / 3);
  EXPECT_EQ(state_->cameraX, 0);
  EXPECT_EQ(state_->workingPolygon.scale, 1.0);
  EXPECT_EQ(state_->workingPolygon.angle, 0.0);
  EXPECT_EQ(state_->historyPending, 0);
}

TEST_F(EditorTest, HideByIconClickDoesNotAddAVertexAndF9ShowsThePanelAgain) {
  startEditor();
  const int x = 8 * 27 + 14, y = 452 + 14;  // icon 20: c = 8, r = 1
  pointer(x, y, 1);
  // The button stays down after the panel has gone, so the pointer is now over the drawing. That
  // held press must not be taken as a new click there.
  frames(3);
  EXPECT_EQ(state_->interfaceHidden, 1);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 0);
  pointer(x, y, 0);
  frames(2);
  holdKeyFor(scan::kF9, 2);
  EXPECT_EQ(state_->interfaceHidden, 0);
}

TEST_F(EditorTest, UnloadCompareShapeEmptiesIt) {
  startEditor();
  kestrum::ADDVERTEX(state_->comparePolygon, 1, 1, 0xFFFFFFFF, 0, 1);
  kestrum::ADDVERTEX(state_->comparePolygon, 5, 1, 0xFFFFFFFF, 0, 1);
  holdKeyFor(scan::kF6, 3);
  // Count and pointer are reset together, so code testing either one sees an empty shape.
  EXPECT_EQ(state_->comparePolygon.vertexCount, 0);
  EXPECT_EQ(state_->comparePolygon.vertices, nullptr);
}

TEST_F(EditorTest, NewAsksAndEmptiesOnYes) {
  startEditor();
  addVertexAt(1, 1);
  addVertexAt(2, 2);
  state_->cameraX = 4;
  state_->workingPolygon.scale = 2.2;
  state_->workingPolygon.angle = 0.5;
  state_->workingFile = "keep.txt";
  // Values that differ from a fresh history, so that the restart checked below is visible.
  state_->historyCount = 5;
  state_->historyCursor = 3;
  device::script::holdKey(scan::kN);
  // N stays held when the question appears; it is released, then Y pressed.
  device::script::schedule(device::script::nowMicros() + 80'000, [] { device::script::releaseKey(scan::kN); });
  pressLater(scan::kY, 200'000);
  // The question is asked and answered inside this single frame. The key events must therefore be
  // scheduled beforehand, as the test gets no control back until the answer arrives.
  frames(1);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 0);
  EXPECT_EQ(state_->workingPolygon.scale, 1.0);
  EXPECT_EQ(state_->workingPolygon.angle, 0.0);
  // New resets the scale and angle but leaves the camera and the file name alone.
  EXPECT_EQ(state_->cameraX, 4);
  EXPECT_EQ(state_->workingFile, "keep.txt");
  EXPECT_TRUE(vexlo_test::screenShowsText(240, 380, "Are you sure (Y/N)?", 0xFFC8C8C8, 0xFF000000));
  // The history starts anew, with the emptied shape as its only snapshot.
  EXPECT_EQ(state_->historyCursor, 1);
  EXPECT_EQ(state_->historyCount, 1);
  EXPECT_EQ(state_->historySlots[1].vertexCount, 0);
}

TEST_F(EditorTest, NewAnsweredNoOrWithTheRaisingKeyKeepsTheShape) {
  startEditor();
  addVertexAt(1, 1);
  // N still held when asked, never released: not an answer, so the test
  // releases it and presses N again.
  device::script::holdKey(scan::kN);
  device::script::schedule(device::script::nowMicros() + 50'000, [] { device::script::releaseKey(scan::kN); });
  pressLater(scan::kN, 150'000);
  frames(1);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 1);
  // The vertex count alone cannot tell the two presses apart. The clock shows that the frame
  // waited for the second N instead of taking the held one as an answer.
  EXPECT_GE(device::script::nowMicros(), 150'000);
}

TEST_F(EditorTest, YesAndNoTogetherAreYes) {
  startEditor();
  addVertexAt(1, 1);
  device::script::holdKey(scan::kN);
  device::script::schedule(device::script::nowMicros() + 50'000, [] { device::script::releaseKey(scan::kN); });
  // Both keys go down in one callback, so the question cannot see one of them without the other.
  device::script::schedule(device::script::nowMicros() + 150'000, [] {
    device::script::holdKey(scan::kN);
    device::script::holdKey(scan::kY);
  });
  frames(1);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 0);
}

TEST_F(EditorTest, NewByIconWaitsForTheAnswerWithTheMouseIgnored) {
  startEditor();
  addVertexAt(1, 1);
  // The button is left down for the whole wait, so the frame ends through Y at 300 ms and not
  // through the mouse.
  pointer(620, 355, 1);  // icon 23: hovered and clicked in the same frame
  pressLater(scan::kY, 300'000);
  frames(1);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 0);
}

TEST_F(EditorTest, QuitEndsTheLoopOnYesAndGoesOnOnNo) {
  startEditor();
  device::script::holdKey(scan::kQ);
  device::script::schedule(device::script::nowMicros() + 30'000, [] { device::script::releaseKey(scan::kQ); });
  pressLater(scan::kN, 90'000);
  EXPECT_EQ(frame(), vexlo::FrameOutcome::running);
  EXPECT_TRUE(vexlo_test::screenShowsText(288, 380, "Quit (Y/N)?", 0xFFC8C8C8, 0xFF000000));
  // N is also the key for New, so it must be up before the next frame or it could raise the other
  // question.
  device::script::releaseAllKeys();
  frames(1);
  // The question is still on screen when its frame ends; the next frame draws over it. The text is
  // eleven blanks, the length of the question.
  EXPECT_TRUE(vexlo_test::screenShowsText(288, 380, "           ", 0xFFC8C8C8, 0xFF000000));
  device::script::holdKey(scan::kQ);
  device::script::schedule(device::script::nowMicros() + 30'000, [] { device::script::releaseKey(scan::kQ); });
  pressLater(scan::kY, 90'000);
  EXPECT_EQ(frame(), vexlo::FrameOutcome::quit);
}

}  // namespace
