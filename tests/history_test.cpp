// Undo and redo through the real frame loop.
#include "device/scancodes.h"
#include "editor_fixture.h"
#include "history.h"

namespace {

using vexlo_test::EditorTest;
namespace scan = device::scan;

class HistoryTest : public EditorTest {
 protected:
  // One finished edit: a click that appends a vertex at (320 + x, 240).
  void edit(int x) { click(320 + x, 240); }
  void undo() { chord(scan::kU); }
  void redo() { chord(scan::kR); }
  void chord(int key) {
    device::script::holdKey(scan::kAlt);
    device::script::holdKey(key);
    frames(1);
    device::script::releaseAllKeys();
    frames(1);
  }
  // The working shape's vertices as x offsets.
  std::vector<double> xs() const {
    std::vector<double> out;
    for (int i = 0; i < state_->workingPolygon.vertexCount; ++i) out.push_back(vertex(i).x);
    return out;
  }
};

using Xs = std::vector<double>;

TEST_F(HistoryTest, TheFirstEditCannotBeUndone) {
  startEditor();
  edit(1);
  EXPECT_EQ(state_->historyCount, 1);
  undo();
  EXPECT_EQ(xs(), Xs{1});
  EXPECT_EQ(state_->historyCursor, 1);
}

TEST_F(HistoryTest, UndoAndRedoStepThroughTheSnapshots) {
  startEditor();
  edit(1);  // A
  edit(2);  // B
  edit(3);  // C
  undo();
  EXPECT_EQ(xs(), (Xs{1, 2}));
  undo();
  EXPECT_EQ(xs(), (Xs{1}));
  undo();
  EXPECT_EQ(xs(), (Xs{1}));
  redo();
  EXPECT_EQ(xs(), (Xs{1, 2}));
  redo();
  EXPECT_EQ(xs(), (Xs{1, 2, 3}));
  redo();
  EXPECT_EQ(xs(), (Xs{1, 2, 3}));
}

TEST_F(HistoryTest, AnEditAfterAnUndoDropsTheRedoStates) {
  startEditor();
  edit(1);
  edit(2);
  edit(3);
  undo();   // B
  edit(4);  // D
  EXPECT_EQ(state_->historyCount, 3);
  EXPECT_EQ(state_->historyCursor, 1);
  redo();
  EXPECT_EQ(xs(), (Xs{1, 2, 4}));
  undo();
  EXPECT_EQ(xs(), (Xs{1, 2}));
  undo();
  EXPECT_EQ(xs(), (Xs{1}));
}

TEST_F(HistoryTest, ThirtyOneEditsKeepThirtyAndTheOldestEditShrinksTheHistoryToOne) {
  startEditor();
  for (int i = 1; i <= 31; ++i) edit(i);
  EXPECT_EQ(state_->historyCount, 30);
  int steps = 0;
  while (true) {
    const size_t before = xs().size();
    undo();
    if (xs().size() == before) break;
    ++steps;
  }
  EXPECT_EQ(steps, 29);
  EXPECT_EQ(xs().size(), 2u);  // the result of the first edit is gone
  EXPECT_EQ(state_->historyCursor, 30);
  edit(99);
  EXPECT_EQ(state_->historyCount, 1);
  undo();
  EXPECT_EQ(xs(), (Xs{1, 2, 99}));
}

TEST_F(HistoryTest, ColoursPenUpFlagsAngleAndZoomComeBackExactly) {
  startEditor();
  state_->selectedColour = 0x80123456;
  state_->alphaValue = 128.0;  // the panel applies the alpha to the selected colour every frame
  edit(1);
  state_->selectedColour = 0;
  edit(2);
  holdKeyFor(scan::kLeft, 3);
  holdKeyFor(scan::kUp, 2);
  const double angle = state_->workingPolygon.angle, zoom = state_->workingPolygon.scale;
  holdKeyFor(scan::kLeft, 2);
  kestrum::CLEARVERTICES(state_->workingPolygon);  // a change the history never saw
  undo();
  ASSERT_EQ(state_->workingPolygon.vertexCount, 2);
  EXPECT_EQ(vertex(0).colour, 0x80123456u);
  EXPECT_EQ(vertex(0).penUp, 0);
  EXPECT_EQ(vertex(1).colour, 0u);
  EXPECT_EQ(vertex(1).penUp, 1);
  EXPECT_EQ(state_->workingPolygon.angle, angle);
  EXPECT_EQ(state_->workingPolygon.scale, zoom);
}

TEST_F(HistoryTest, PanningIsNotRecorded) {
  startEditor();
  edit(1);
  holdKeyFor(scan::kD, 5);
  EXPECT_EQ(state_->historyCount, 1);
}

TEST_F(HistoryTest, TheSelectionIsLoweredToTheRestoredShape) {
  startEditor();
  edit(1);
  edit(2);
  edit(3);
  EXPECT_EQ(state_->selectedVertex, 2);
  undo();
  EXPECT_EQ(state_->selectedVertex, 1);
  holdKeyFor(scan::kV, 1);  // remove vertex 1
  holdKeyFor(scan::kV, 1);  // and vertex 0: empty
  EXPECT_EQ(state_->workingPolygon.vertexCount, 0);
  edit(5);
  undo();  // the empty shape
  EXPECT_EQ(state_->workingPolygon.vertexCount, 0);
  EXPECT_EQ(state_->selectedVertex, -1);
}

TEST_F(HistoryTest, AltHeldDelaysTheSnapshot) {
  startEditor();
  device::script::holdKey(scan::kAlt);
  pointer(321, 240, 1);
  frames(1);
  pointer(321, 240, 0);
  frames(3);
  EXPECT_EQ(state_->historyCount, 0);
  EXPECT_EQ(state_->historyPending, 1);
  device::script::releaseKey(scan::kAlt);
  frames(1);
  EXPECT_EQ(state_->historyCount, 1);
}

TEST_F(HistoryTest, NewResetsTheHistoryAndRecordsTheEmptyShape) {
  startEditor();
  edit(1);
  edit(2);
  device::script::holdKey(scan::kN);
  device::script::schedule(device::script::nowMicros() + 30'000, [] { device::script::releaseKey(scan::kN); });
  vexlo_test::pressLater(scan::kY, 90'000);
  frames(1);
  device::script::releaseAllKeys();
  frames(1);
  EXPECT_EQ(state_->historyCount, 1);
  EXPECT_EQ(state_->historySlots[1].vertexCount, 0);
}

TEST_F(HistoryTest, AnEditThatChangesNothingStillRecords) {
  startEditor();
  edit(1);
  holdKeyFor(scan::kV, 1);  // remove: empty
  holdKeyFor(scan::kV, 1);  // remove on an empty shape: nothing changes
  EXPECT_EQ(state_->historyCount, 3);
  undo();
  EXPECT_EQ(state_->workingPolygon.vertexCount, 0);
}

TEST_F(HistoryTest, UndoAndRedoIconsAndOneStepPerPress) {
  startEditor();
  edit(1);
  edit(2);
  edit(3);
  const int undoX = 6 * 27 + 14, redoX = 7 * 27 + 14, y = 452 + 14;  // icons 18 and 19
  click(undoX, y);
  EXPECT_EQ(xs(), (Xs{1, 2}));
  device::script::holdKey(scan::kAlt);
  device::script::holdKey(scan::kU);
  frames(5);  // held: one step
  device::script::releaseKey(scan::kU);
  frames(1);
  EXPECT_EQ(xs(), (Xs{1}));
  device::script::holdKey(scan::kR);  // Alt still held between presses
  frames(1);
  device::script::releaseAllKeys();
  frames(1);
  EXPECT_EQ(xs(), (Xs{1, 2}));
  click(redoX, y);
  EXPECT_EQ(xs(), (Xs{1, 2, 3}));
}

TEST_F(HistoryTest, EditsThatKeepTheVertexCountRecordEverySnapshotRight) {
  // Edits that move a vertex keep the count, so a recording into a full
  // history, or one that drops redo states, takes over the array of a
  // snapshot it drops. Every snapshot must still hold its own state, and
  // placement (angle, zoom) must come from the working shape.
  startEditor();
  edit(1);
  edit(2);
  edit(3);
  kestrum::Polygon& working = state_->workingPolygon;
  auto record = [&](double x0, double angle) {
    working.vertices[0].x = x0;
    working.angle = angle;
    state_->historyPending = 1;
    vexlo::recordHistory(*state_);
  };
  for (int k = 4; k <= 40; ++k) record(1000 + k, 0.01 * k);
  ASSERT_EQ(state_->historyCount, 30);
  for (int slot = 1; slot <= 30; ++slot) {
    SCOPED_TRACE(slot);
    const kestrum::Polygon& s = state_->historySlots[slot];
    ASSERT_EQ(s.vertexCount, 3);
    EXPECT_EQ(s.vertices[0].x, 1000 + 41 - slot);
    EXPECT_EQ(s.vertices[1].x, 2.0);
    EXPECT_EQ(s.angle, 0.01 * (41 - slot));
    EXPECT_NE(s.vertices, working.vertices);
  }
  // Five steps back, then an edit: the redo states go, and so does the
  // oldest snapshot (the history shifts before it drops the redo states).
  for (int i = 0; i < 5; ++i) undo();
  ASSERT_EQ(state_->historyCursor, 6);
  EXPECT_EQ(working.vertices[0].x, 1035.0);
  record(7, 2.0);
  ASSERT_EQ(state_->historyCount, 25);
  EXPECT_EQ(state_->historyCursor, 1);
  EXPECT_EQ(state_->historySlots[1].vertices[0].x, 7.0);
  EXPECT_EQ(state_->historySlots[1].angle, 2.0);
  for (int slot = 2; slot <= 25; ++slot) EXPECT_EQ(state_->historySlots[slot].vertices[0].x, 1037 - slot) << slot;
  // Undo walks back through them, each a copy of its own.
  undo();
  EXPECT_EQ(working.vertices[0].x, 1035.0);
  EXPECT_NE(working.vertices, state_->historySlots[2].vertices);
}

TEST(CopyShape, CopiesTheListAndPlacementExactlyWhateverTheAngle) {
  kestrum::Polygon from, to;
  from.angle = 0.7;
  from.scale = 2.5;
  from.x = 3;
  from.y = 4;
  kestrum::ADDVERTEX(from, 1.25, -2.5, 0x11223344, 1, 1);
  kestrum::ADDVERTEX(from, 1e-300, 7, 0, 0, 1);
  to.angle = -1.0;
  kestrum::ADDVERTEX(to, 9, 9, 9, 9, 1);
  ASSERT_TRUE(vexlo::copyShape(from, to));
  ASSERT_EQ(to.vertexCount, 2);
  EXPECT_NE(to.vertices, from.vertices);
  EXPECT_EQ(to.vertices[0].x, 1.25);
  EXPECT_EQ(to.vertices[0].penUp, 1);
  EXPECT_EQ(to.vertices[1].x, 1e-300);
  EXPECT_EQ(to.angle, 0.7);
  EXPECT_EQ(to.scale, 2.5);
  EXPECT_EQ(to.x, 3.0);
  EXPECT_EQ(to.y, 4.0);
}

}  // namespace
