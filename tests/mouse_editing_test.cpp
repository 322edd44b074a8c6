// Mouse editing and the selected colour, through the real frame loop.
#include "device/scancodes.h"
#include "editor_fixture.h"

namespace {

using vexlo_test::EditorTest;
using vexlo_test::screenAt;
namespace scan = device::scan;

// The window's centre, (320, 240), is the shape's origin, so at zoom 1 a click at (330, 250) is
// stored as 330 - 320 = 10 and 250 - 240 = 10.
TEST_F(EditorTest, AClickAppendsAVertexAtThePointerInShapeUnits) {
  startEditor();
  click(330, 250);
  ASSERT_EQ(state_->workingPolygon.vertexCount, 1);
  EXPECT_EQ(vertex(0).x, 10.0);
  EXPECT_EQ(vertex(0).y, 10.0);
  EXPECT_EQ(vertex(0).colour, 0xFFFFFFFFu);
  EXPECT_EQ(state_->selectedVertex, 0);

  holdKeyFor(scan::kUp, 10);  // zoom 5.0
  // The offset of 25 pixels from the centre is divided by the zoom: 25 / 5 = 5.
  click(345, 265);
  ASSERT_EQ(state_->workingPolygon.vertexCount, 2);
  EXPECT_EQ(vertex(1).x, 5.0);
  EXPECT_EQ(vertex(1).y, 5.0);
  EXPECT_EQ(state_->selectedVertex, 1);
}

TEST_F(EditorTest, AClickInARotatedViewLandsUnderThePointer) {
  startEditor();
  holdKeyFor(scan::kLeft, 15);  // 30 degrees
  click(350, 260);
  // Mapping the stored vertex back through the polygon's angle and position must undo what the
  // click did. The tolerance allows for rounding in the rotation.
  const kestrum::Vertex w = kestrum::READVERTEXREALPOSITION(state_->workingPolygon, 0);
  EXPECT_NEAR(w.x, 350.0, 1e-9);
  EXPECT_NEAR(w.y, 260.0, 1e-9);
}

TEST_F(EditorTest, HoldingTheButtonDragsOnlyTheNewVertex) {
  startEditor();
  click(330, 250);
  // The first frame with the button down adds vertex 1; later frames with it still held move that
  // same vertex, so the count stays at 2.
  pointer(300, 200, 1);
  frames(1);
  pointer(310, 220, 1);
  frames(3);
  ASSERT_EQ(state_->workingPolygon.vertexCount, 2);
  EXPECT_EQ(vertex(0).x, 10.0);
  EXPECT_EQ(vertex(1).x, -10.0);
  EXPECT_EQ(vertex(1).y, -20.0);
  // A frame with the button up ends the drag, so that the next click adds a vertex.
  pointer(310, 220, 0);
  frames(1);
  click(400, 240);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 3);
}

TEST_F(EditorTest, TheNoneColourGivesAPenUpVertexThatBreaksTheLine) {
  startEditor();
  click(300, 240);
  state_->selectedColour = 0;
  click(340, 240);
  state_->selectedColour = 0xFFFFFFFF;
  click(380, 240);
  ASSERT_EQ(state_->workingPolygon.vertexCount, 3);
  EXPECT_EQ(vertex(1).colour, 0u);
  EXPECT_EQ(vertex(1).penUp, 1);
  EXPECT_EQ(vertex(2).penUp, 0);
  // With the markers off and the pointer away, only the line itself can colour the sampled pixels,
  // which are the midpoints of the two segments.
  state_->showVertices = 0;
  pointer(100, 100);
  frames(1);
  EXPECT_EQ(screenAt(320, 240), 0xFF000000u);  // no segment to the pen-up vertex
  EXPECT_EQ(screenAt(360, 240), 0xFFFFFFFFu);  // the next stroke starts from it
}

TEST_F(EditorTest, TheRightButtonMovesTheSelectedVertexAndNothingWhenThereIsNone) {
  startEditor();
  click(100, 100, 2);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 0);
  click(330, 250);
  click(340, 250);
  // A click selects the vertex it adds, so vertex 0 has to be selected again by hand; otherwise
  // the right button would move vertex 1.
  state_->selectedVertex = 0;
  pointer(320, 230, 2);
  frames(2);
  EXPECT_EQ(vertex(0).x, 0.0);
  EXPECT_EQ(vertex(0).y, -10.0);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 2);
  // A stale selection moves nothing.
  pointer(320, 230, 0);
  frames(1);
  state_->selectedVertex = 7;
  click(10, 10, 2);
  EXPECT_EQ(vertex(1).x, 20.0);
}

TEST_F(EditorTest, ThePaletteStripPicksColoursInsteadOfEditing) {
  startEditor();
  click(630, 20);  // the green swatch
  EXPECT_EQ(state_->selectedColour, 0xFF00FF00u);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 0);
  click(630, 120);  // the crossed-out swatch
  EXPECT_EQ(state_->selectedColour, 0u);
  EXPECT_EQ(state_->penUpNext, 1);
  // A picked colour takes its top byte from the alpha value, and 100 is 0x64. The none swatch
  // above gave plain 0 although alpha stood at 255.
  state_->alphaValue = 100.0;
  click(632, 44);  // magenta, 12 rows tall
  EXPECT_EQ(state_->selectedColour, 0x64FF00FFu);
}

TEST_F(EditorTest, ACaughtVertexLetsAClickNearTheStripEdit) {
  startEditor();
  addVertexAt(300, -220);  // on screen at (620, 20)
  state_->snapToVertex = 1;
  // This point is on the strip but only 8 pixels from the vertex, near enough to be caught. The
  // new vertex takes the caught coordinates, so its x is 300 and not 628 - 320 = 308.
  click(628, 20);
  ASSERT_EQ(state_->workingPolygon.vertexCount, 2);
  EXPECT_EQ(vertex(1).x, 300.0);
  EXPECT_EQ(vertex(1).y, -220.0);
}

TEST_F(EditorTest, AlphaKeysReachTheirLimitsExactlyInThe911thFrame) {
  startEditor();
  device::script::holdKey(scan::kKeypadMinus);
  // Each frame changes alpha by 0.28, so 910 frames take off 254.8 and leave about 0.2. The next
  // step would pass 0 and is cut to it exactly; on the way up, 255 is met in the same way.
  frames(910);
  EXPECT_GT(state_->alphaValue, 0.0);
  frames(1);
  EXPECT_EQ(state_->alphaValue, 0.0);
  // Only the alpha byte falls to 0. The white stays beneath it, so this is not the 0 that stands
  // for none, and the plus key can bring back full white.
  EXPECT_EQ(state_->selectedColour, 0x00FFFFFFu);
  frames(5);
  EXPECT_EQ(state_->alphaValue, 0.0);
  device::script::releaseKey(scan::kKeypadMinus);

  device::script::holdKey(scan::kKeypadPlus);
  frames(910);
  EXPECT_LT(state_->alphaValue, 255.0);
  frames(1);
  EXPECT_EQ(state_->alphaValue, 255.0);
  EXPECT_EQ(state_->selectedColour, 0xFFFFFFFFu);
}

TEST_F(EditorTest, AlphaKeysTurnNoneIntoBlackUnlessTheAlphaRoundsToZero) {
  startEditor();
  state_->selectedColour = 0;
  // Alpha is already at its limit of 255, but the key still writes it into the colour: 0 gets the
  // top byte 0xFF.
  holdKeyFor(scan::kKeypadPlus, 1);
  EXPECT_EQ(state_->selectedColour, 0xFF000000u);
  state_->selectedColour = 0;
  state_->alphaValue = 0.0;
  holdKeyFor(scan::kKeypadPlus, 1);  // alpha 0.28 rounds to 0
  EXPECT_EQ(state_->selectedColour, 0u);
}

TEST_F(EditorTest, InsertModeClicksAboveTheFirstSheetOnly) {
  startEditor();
  addVertexAt(0, 0);
  addVertexAt(40, 0);
  state_->selectedVertex = 1;
  state_->insertMode = 1;
  // Column 340 is to the right of the first sheet, yet insert mode refuses the sheet's top row,
  // 425, there too. A refused click leaves the mode on.
  click(340, 425);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 2);
  EXPECT_EQ(state_->insertMode, 1);
  click(340, 424);
  ASSERT_EQ(state_->workingPolygon.vertexCount, 3);
  EXPECT_EQ(state_->insertMode, 0);
  EXPECT_EQ(vertex(1).x, 20.0);  // before the selected vertex, which it now is
  EXPECT_EQ(vertex(1).y, 184.0);
  EXPECT_EQ(vertex(2).x, 40.0);
  EXPECT_EQ(state_->selectedVertex, 1);
  // Outside insert mode a click at y 425 adds a vertex.
  click(340, 425);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 4);
}

TEST_F(EditorTest, ShiftCentreClickCaughtByAVertexMovesItToTheOrigin) {
  startEditor();
  addVertexAt(0, 0);
  addVertexAt(10, 0);
  addVertexAt(10, 10);
  state_->snapToVertex = 1;
  state_->shiftCentreMode = 1;
  // The caught vertex, not the pointer, sets the shift: vertex 2 is at (10, 10), so 10 is taken
  // from each coordinate. The pointer's own position would have given 12 and 11.
  pointer(332, 251, 1);  // within 9 pixels of vertex 2 at (330, 250)
  frames(1);
  EXPECT_EQ(state_->shiftCentreMode, 0);
  EXPECT_EQ(vertex(2).x, 0.0);
  EXPECT_EQ(vertex(2).y, 0.0);
  EXPECT_EQ(vertex(0).x, -10.0);
  EXPECT_EQ(vertex(0).y, -10.0);
  EXPECT_EQ(vertex(1).x, 0.0);
  EXPECT_EQ(vertex(1).y, -10.0);
  // The held button moves nothing and adds nothing until it is released.
  pointer(300, 200, 1);
  frames(3);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 3);
  EXPECT_EQ(vertex(2).x, 0.0);
  pointer(300, 200, 0);
  frames(2);
  EXPECT_EQ(state_->hoveredIcon, 0);
  click(300, 200);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 4);
}

TEST_F(EditorTest, NothingIsEditedWithThePointerOutsideTheWindow) {
  startEditor();
  addVertexAt(0, 0);
  device::script::pointerOutside();
  frames(5);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 1);
  // -1 has all its bits set, so code that tests single button bits must rule this value out first,
  // or it would see pressed buttons here.
  EXPECT_EQ(state_->mouseButtons, -1);
}

}  // namespace
