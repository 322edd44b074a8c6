// The interface panel: status lines, prompts, message, palette, icon hover
// and tooltips, the cross-hair and the hidden mode, checked on the screen.
#include "device/scancodes.h"
#include "editor_fixture.h"
#include "panel.h"

namespace {

using vexlo_test::EditorTest;
using vexlo_test::screenAt;
using vexlo_test::screenShowsText;
namespace scan = device::scan;

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kGreyText = 0xFFC8C8C8, kDarkText = 0xFF141414;
constexpr uint32_t kYellow = 0xFFFFFF00;

TEST_F(EditorTest, TheFirstFrameShowsTheInitialStatusLines) {
  startEditor();
  pointer(325, 230);
  frames(1);
  EXPECT_TRUE(screenShowsText(1, 0, "Vertex position: 5,-10", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(1, 10, "Angle: 0", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(1, 20, "Zoom: 1", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(1, 30, "Currently selected vertex: 0", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(1, 40, "Num. of vertices: 0", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(1, 50, "Working file: ", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(1, 60, "Selected color:", kGreyText, kBlack, false));  // the box follows
  EXPECT_TRUE(screenShowsText(1, 70, "Alpha value: 255 (+/-) ", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(1, 80, "", kGreyText, kBlack));  // no grid factor line
  // The white colour box after "Selected color:".
  for (auto [x, y] : {std::pair{123, 61}, {133, 66}, {128, 63}}) EXPECT_EQ(screenAt(x, y), kWhite);
  EXPECT_EQ(screenAt(122, 61), kBlack);
  EXPECT_EQ(screenAt(123, 67), kBlack);
}

TEST_F(EditorTest, StatusLinesFollowTheState) {
  startEditor();
  pointer(600, 300);
  holdKeyFor(scan::kLeft, 1);  // turned: no vertex position line
  EXPECT_TRUE(screenShowsText(1, 0, "", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(1, 10, "Angle: 2", kGreyText, kBlack));

  state_->workingPolygon.angle = 0.0;
  state_->gridSnap = 1;
  state_->gridFactor = 5;
  state_->selectedColour = 0;
  state_->selectedVertex = -1;
  state_->alphaValue = 17.9;
  state_->workingFile = "shapes/a.txt";
  addVertexAt(1, 1);
  frames(1);
  EXPECT_TRUE(screenShowsText(1, 0, "Vertex position: 280,60", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(1, 30, "Currently selected vertex: -1", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(1, 40, "Num. of vertices: 1", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(1, 50, "Working file: shapes/a.txt", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(1, 60, "Selected color: None (new point)", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(1, 70, "Alpha value: 17 (+/-) ", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(1, 80, "Grid factor: 5 x 5 (1/2) ", kGreyText, kBlack));
}

TEST_F(EditorTest, TheColourBoxBlendsWithTheSelectedAlpha) {
  startEditor();
  state_->selectedColour = 0x80FF0000;
  state_->alphaValue = 128.0;
  frames(1);
  EXPECT_EQ(screenAt(128, 63), 0xFF7F0000u);  // floor(255 * 128 / 256) over black
}

TEST_F(EditorTest, TheWhiteBackgroundDarkensTextAndCursor) {
  startEditor();
  state_->backgroundMode = 2;
  pointer(200, 200);
  frames(1);
  EXPECT_EQ(state_->textColour, kDarkText);
  EXPECT_TRUE(screenShowsText(1, 20, "Zoom: 1", kDarkText, kWhite));
  EXPECT_EQ(screenAt(400, 300), kWhite);
  EXPECT_EQ(screenAt(190, 200), kBlack);  // cross-hair arm
  EXPECT_EQ(screenAt(200, 215), kBlack);
  EXPECT_EQ(screenAt(200, 200), kBlack);  // centre pixel
  EXPECT_EQ(screenAt(216, 200), kWhite);  // the arm ends 15 pixels out
}

TEST_F(EditorTest, TheCrossHairOnBlackIsWhiteWithABlackCentre) {
  startEditor();
  pointer(200, 200);
  frames(1);
  for (auto [x, y] : {std::pair{185, 200}, {215, 200}, {200, 185}, {200, 215}, {199, 200}}) {
    EXPECT_EQ(screenAt(x, y), kWhite) << x << "," << y;
  }
  EXPECT_EQ(screenAt(200, 200), kBlack);
  EXPECT_EQ(screenAt(184, 200), kBlack);
  EXPECT_EQ(screenAt(201, 201), kBlack);
}

TEST_F(EditorTest, ThePaletteStripHasItsSwatchRowsAndTheNoneSwatch) {
  startEditor();
  frames(1);
  const std::pair<int, uint32_t> rows[] = {
      {5, 0xFFFF0000},  {15, 0xFFFF0000}, {16, 0xFF00FF00}, {37, 0xFF0000FF}, {38, 0xFFFF00FF},
      {49, 0xFFFF00FF}, {50, 0xFF00FFFF}, {61, 0xFFFFFF00}, {72, 0xFFFF7878}, {83, 0xFF78FF78},
      {94, 0xFF7878FF}, {115, kWhite},    {4, kBlack},
  };
  for (auto [y, colour] : rows) {
    EXPECT_EQ(screenAt(627, y), colour) << y;
    EXPECT_EQ(screenAt(637, y), colour) << y;
    EXPECT_EQ(screenAt(626, y), kBlack) << y;
    EXPECT_EQ(screenAt(638, y), kBlack) << y;
  }
  // The none swatch: outline and both diagonals in the text colour.
  for (auto [x, y] : {std::pair{627, 116}, {637, 126}, {627, 126}, {637, 116}, {632, 121}, {630, 116}, {627, 120}}) {
    EXPECT_EQ(screenAt(x, y), kGreyText) << x << "," << y;
  }
  EXPECT_EQ(screenAt(630, 121), kBlack);
}

TEST_F(EditorTest, HoveringAnIconOutlinesItsCellAndShowsTheTooltipNextFrame) {
  startEditor();
  // An opaque pixel on the cell's border: the outline must not show there.
  state_->iconSheet1.pixels[10 * 306 + 27] = 0xFF123456;
  pointer(30, 440);
  frames(1);
  EXPECT_EQ(state_->tooltip, "(I)nsert new vertex");  // icon 2; hoveredIcon is released at the frame's end
  // The outline from (28, 425) to (55, 452) shows through the sheet's mask pixels.
  for (auto [x, y] : {std::pair{28, 425}, {55, 452}, {28, 430}, {55, 430}, {40, 425}, {40, 452}}) {
    EXPECT_EQ(screenAt(x, y), kYellow) << x << "," << y;
  }
  EXPECT_EQ(screenAt(28, 435), 0xFF123456u);
  EXPECT_NE(screenAt(83, 425), kYellow);  // the next cell is not outlined
  EXPECT_TRUE(screenShowsText(0, 413, std::string(8, ' '), kGreyText, kBlack));  // not yet shown
  frames(1);
  EXPECT_TRUE(screenShowsText(140 - 4 * 19, 413, "(I)nsert new vertex", kGreyText, kBlack));
}

TEST_F(EditorTest, APointerOnACellBorderHoversNothing) {
  startEditor();
  pointer(28, 440);
  frames(2);
  EXPECT_EQ(state_->hoveredIcon, 0);
  EXPECT_EQ(state_->tooltip, "");
  EXPECT_NE(screenAt(28, 425), kYellow);
}

TEST_F(EditorTest, TheSecondSheetHoversItsFiveIcons) {
  startEditor();
  pointer(620, 400);
  frames(1);
  EXPECT_EQ(state_->tooltip, "Save polyline (F1)");  // icon 25
  EXPECT_EQ(screenAt(609, 397), kYellow);
  EXPECT_EQ(screenAt(636, 424), kYellow);
  // A click there is the icon's (save asks for a name: none given) and
  // never adds a vertex.
  vexlo_test::typeLater("");
  pointer(620, 400, 1);
  frames(1);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 0);
}

TEST_F(EditorTest, SettingDependentTooltipsReadTheSettings) {
  startEditor();
  struct Case {
    int icon;
    int vexlo::EditorState::*field;
    int value;
    const char* text;
  };
  const Case cases[] = {
      {9, &vexlo::EditorState::gridSnap, 1, "Turn off (O)n snap"},
      {9, &vexlo::EditorState::gridSnap, 0, "Turn on (O)n snap"},
      {10, &vexlo::EditorState::snapToVertex, 1, "Turn off snap to verte(X)"},
      {10, &vexlo::EditorState::snapToVertex, 0, "Turn on snap to verte(X)"},
      {11, &vexlo::EditorState::showVertices, 1, "(T)urn off vertices"},
      {11, &vexlo::EditorState::showVertices, 0, "(T)urn on vertices"},
  };
  for (const Case& c : cases) {
    (*state_).*c.field = c.value;
    EXPECT_EQ(vexlo::tooltipText(*state_, c.icon), c.text);
  }
  EXPECT_EQ(vexlo::tooltipText(*state_, 27), "(Q)uit");
  EXPECT_EQ(vexlo::tooltipText(*state_, 28), "");
}

TEST_F(EditorTest, TheHoveredIconStaysWhileAnEditHoldsTheLatch) {
  startEditor();
  // Zooming is an editing action: while Up is held the latch stays down.
  device::script::holdKey(scan::kUp);
  pointer(30, 440);
  frames(1);
  EXPECT_EQ(state_->hoveredIcon, 2);
  pointer(300, 200);
  frames(2);
  EXPECT_EQ(state_->hoveredIcon, 2);
  device::script::releaseKey(scan::kUp);
  frames(1);  // the latch re-arms after the release step of this frame
  EXPECT_EQ(state_->hoveredIcon, 2);
  frames(1);
  EXPECT_EQ(state_->hoveredIcon, 0);
}

TEST_F(EditorTest, AMessageIsCentredAndCountsDownOnlyWhileThePanelShows) {
  startEditor();
  state_->messageText = "Hello world";  // 11 characters
  state_->messageFrames = 3.0;
  frames(1);
  EXPECT_TRUE(screenShowsText(276, 360, "Hello world", kGreyText, kBlack));
  EXPECT_EQ(state_->messageFrames, 2.0);
  state_->interfaceHidden = 1;
  frames(4);
  EXPECT_EQ(state_->messageFrames, 2.0);
  state_->interfaceHidden = 0;
  frames(2);
  EXPECT_EQ(state_->messageFrames, 0.0);
  EXPECT_TRUE(screenShowsText(276, 360, "Hello world", kGreyText, kBlack));
  frames(1);
  EXPECT_TRUE(screenShowsText(276, 360, "           ", kGreyText, kBlack));
}

TEST_F(EditorTest, TheHiddenPanelLeavesOnlyShapesPromptsAndCursor) {
  startEditor();
  addVertexAt(0, 0);
  addVertexAt(50, 0);
  state_->interfaceHidden = 1;
  state_->insertMode = 1;
  pointer(100, 300);
  frames(1);
  EXPECT_TRUE(screenShowsText(2, 460, "F9 to unhide interface", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(2, 90, "Click on the position to insert vertex.", kGreyText, kBlack));
  EXPECT_TRUE(screenShowsText(1, 10, "", kGreyText, kBlack));  // no status lines
  EXPECT_EQ(screenAt(632, 10), kBlack);                        // no palette
  EXPECT_EQ(screenAt(1 + 2, 425 + 1), kBlack);                 // no icon sheets
  EXPECT_EQ(screenAt(345, 240), kWhite);                       // the shape
  EXPECT_EQ(screenAt(374, 240), 0xFFFF0000u);                  // vertex 1's red marker
  EXPECT_EQ(screenAt(320, 236), 0xFF00FF00u);                  // vertex 0, selected, in green
}

TEST_F(EditorTest, ShiftCentreModeShowsItsPrompt) {
  startEditor();
  state_->shiftCentreMode = 1;
  frames(1);
  EXPECT_TRUE(screenShowsText(2, 90, "Click where to shift the polyline center.", kGreyText, kBlack));
}

TEST_F(EditorTest, MarkersAreRedWithTheSelectedOneGreenAndCanBeSwitchedOff) {
  startEditor();
  addVertexAt(0, 0);
  addVertexAt(50, 0);
  state_->selectedVertex = 1;
  pointer(100, 100);
  frames(1);
  EXPECT_EQ(screenAt(320, 236), 0xFFFF0000u);  // top of vertex 0's marker
  EXPECT_EQ(screenAt(370, 236), 0xFF00FF00u);  // vertex 1 is selected
  state_->selectedVertex = 5;  // out of range: no green marker, red stays
  frames(1);
  EXPECT_EQ(screenAt(370, 236), 0xFFFF0000u);
  state_->showVertices = 0;
  frames(1);
  EXPECT_EQ(screenAt(370, 236), kBlack);
}

}  // namespace
