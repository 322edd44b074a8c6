/*
 * Draws the editor's screen and works out which icon the pointer is over. drawPanel chooses the
 * text and cursor colours for the background mode, and drawCrossHair and the status texts use them
 * afterwards. In background mode 2 it also fills the whole screen, so it has to run before
 * drawScene puts the icon sheets there. hoverIcons then outlines a cell on top of those sheets and
 * leaves a tooltip for the next drawPanel, while releaseHoveredIcon lets go of the icon number
 * between editing actions.
 */
#include "panel.h"

#include <array>
#include <cmath>

#include "backdrop.h"
#include "raster/draw.h"
#include "view.h"

namespace vexlo {
namespace {

constexpr uint32_t kHighlight = 0xFFFFFF00;

float f(double v) { return static_cast<float>(v); }

void text(float x, float y, const std::string& s, uint32_t colour) { raster::drawText(nullptr, x, y, s, colour); }

// x of a text of n characters centred on cx.
float centred(double cx, const std::string& s) { return f(cx - 4.0 * static_cast<double>(s.size())); }

struct Swatch {
  int top, bottom;
  uint32_t colour;
};

// The swatches have to end above y 116: pickColour reads the screen pixel for a click higher up,
// and takes rows 116 to 126 as "none".
constexpr std::array<Swatch, 10> kPalette = {{
    {5, 15, 0xFFFF0000},  {16, 26, 0xFF00FF00},  {27, 37, 0xFF0000FF},  {38, 49, 0xFFFF00FF},
    {50, 60, 0xFF00FFFF}, {61, 71, 0xFFFFFF00},  {72, 82, 0xFFFF7878},  {83, 93, 0xFF78FF78},
    {94, 104, 0xFF7878FF}, {105, 115, 0xFFFFFFFF},
}};

void drawPalette(const EditorState& state) {
  for (const Swatch& s : kPalette) raster::fillBox(nullptr, 627, f(s.top), 637, f(s.bottom), s.colour);
  raster::drawBox(nullptr, 627, 116, 637, 126, state.textColour);
  raster::drawLine(nullptr, 627, 116, 637, 126, state.textColour);
  raster::drawLine(nullptr, 627, 126, 637, 116, state.textColour);
}

void drawStatusLines(const EditorState& state) {
  const kestrum::Polygon& shape = state.workingPolygon;
  const uint32_t c = state.textColour;
  // At any angle other than exactly zero the position line is left out, and the lines below keep
  // their places.
  if (shape.angle == 0.0) {
    const PointerReadout p = pointerInShapeUnits(state);
    text(1, 0, "Vertex position: " + std::to_string(p.x) + "," + std::to_string(p.y), c);
  }
  text(1, 10, "Angle: " + std::to_string(angleNumber(shape.angle)), c);
  text(1, 20, "Zoom: " + std::to_string(zoomNumber(shape.scale)), c);
  // The index counts from 0, so the last of five vertices shows as 4.
  text(1, 30, "Currently selected vertex: " + std::to_string(state.selectedVertex), c);
  text(1, 40, "Num. of vertices: " + std::to_string(shape.vertexCount), c);
  text(1, 50, "Working file: " + state.workingFile, c);
  // Only a word that is 0 as a whole means "none": red at alpha 0, 0x00FF0000, still gets its
  // swatch.
  if (state.selectedColour == 0) {
    text(1, 60, "Selected color: None (new point)", c);
  } else {
    raster::fillBox(nullptr, 123, 61, 133, 66, state.selectedColour);
    text(1, 60, "Selected color:", c);
  }
  // Rounded down here, but to the nearest in the colour's alpha byte: one step below 255 the value
  // is 254.72, which reads 254 while the byte stays 255.
  text(1, 70, "Alpha value: " + std::to_string(static_cast<int64_t>(std::floor(state.alphaValue))) + " (+/-) ", c);
  if (state.gridSnap == 1) {
    const std::string g = std::to_string(state.gridFactor);
    text(1, 80, "Grid factor: " + g + " x " + g + " (1/2) ", c);
  }
}

}  // namespace

void drawPanel(EditorState& state) {
  // Set afresh on each call, so leaving background mode 2 brings the light colours back.
  state.textColour = 0xFFC8C8C8;
  state.cursorColour = 0xFFFFFFFF;
  if (state.backgroundMode == 2) {
    raster::fillBox(nullptr, 0, 0, 639, 479, 0xFFFFFFFF);
    state.textColour = 0xFF141414;
    state.cursorColour = 0xFF000000;
  }
  // Both prompts come before the hidden-panel return because the clicks they ask for also work
  // while the panel is hidden.
  if (state.insertMode == 1) text(2, 90, "Click on the position to insert vertex.", state.textColour);
  if (state.shiftCentreMode == 1) text(2, 90, "Click where to shift the polyline center.", state.textColour);
  // Returning here also stops the message countdown, so a message waits with its remaining frames
  // until the panel is shown again.
  if (state.interfaceHidden == 1) {
    text(2, 460, "F9 to unhide interface", state.textColour);
    return;
  }
  drawStatusLines(state);
  // Counted down before drawing: 360.0 gives 360 drawings, the last with 0 left.
  if (state.messageFrames > 0.0) {
    state.messageFrames -= 1.0;
    text(centred(320, state.messageText), 360, state.messageText, state.textColour);
  }
  drawPalette(state);
  text(centred(140, state.tooltip), 413, state.tooltip, state.textColour);
}

std::string tooltipText(const EditorState& state, int icon) {
  switch (static_cast<Icon>(icon)) {
    case Icon::removeVertex: return "Remo(V)e vertex";
    case Icon::insertVertex: return "(I)nsert new vertex";
    case Icon::centrePolyline: return "(C)enter polyline";
    case Icon::zeroRotation: return "(0) rotate";
    case Icon::noZoom: return "No (Z)oom";
    case Icon::homeCamera: return "(H)ome camera";
    case Icon::vertexUp: return "Vertex up (PGUP)";
    case Icon::vertexDown: return "Vertex down (PGDOWN)";
    // Toggle texts name what the next use will do, so a setting of 1 reads "Turn off".
    case Icon::gridSnap: return state.gridSnap == 1 ? "Turn off (O)n snap" : "Turn on (O)n snap";
    case Icon::snapToVertex: return state.snapToVertex == 1 ? "Turn off snap to verte(X)" : "Turn on snap to verte(X)";
    case Icon::showVertices: return state.showVertices == 1 ? "(T)urn off vertices" : "(T)urn on vertices";
    case Icon::closePolyline: return "Clos(E) polyline";
    case Icon::mirrorPolyline: return "(M)irror polyline";
    case Icon::loadCompare: return "Load compare polygon (F5)";
    case Icon::unloadCompare: return "Unload compare polygon (F6)";
    case Icon::loadBitmap: return "Load bitmap sprite (F7)";
    case Icon::bitmapOnOff: return "On/off bitmap sprite (F8)";
    case Icon::undo: return "Undo (ALT + U)";
    case Icon::redo: return "Redo (ALT + R)";
    case Icon::hideInterface: return "Hide interface (F9)";
    case Icon::scalePolyline: return "Sca(L)e polyline";
    case Icon::shiftCentre: return "Shi(F)t center";
    case Icon::newPolyline: return "(N)ew polyline";
    case Icon::loadPolyline: return "Load polyline (F3)";
    case Icon::save: return "Save polyline (F1)";
    case Icon::saveAs: return "Save as polyline (F2)";
    case Icon::quit: return "(Q)uit";
    default: return "";
  }
}

void hoverIcons(EditorState& state) {
  state.tooltip.clear();
  // The tooltip is cleared before this return, so hiding the panel leaves no old text behind.
  if (state.interfaceHidden != 0) return;
  const int mx = state.mouseX, my = state.mouseY;
  // Comparisons are strict: a pointer on a cell's border hovers nothing and
  // leaves hoveredIcon as it was.
  if (1 < mx && mx < 306 && 425 < my && my < 479) {
    // Cells are 27 pixels square. A pointer at (100, 460) lies in column 3 (82 to 109) and row 1
    // (452 to 479), giving icon 1 * 11 + 3 + 1 = 15.
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 11; ++c) {
        if (c * 27 + 1 < mx && mx < c * 27 + 28 && r * 27 + 425 < my && my < r * 27 + 452) {
          raster::drawBox(nullptr, f(c * 27 + 1), f(r * 27 + 425), f(c * 27 + 28), f(r * 27 + 452), kHighlight);
          state.hoveredIcon = r * 11 + c + 1;
        }
      }
    }
    // On a border hoveredIcon may still hold a second-sheet number or blocked, and neither may
    // bring up a tooltip here.
    if (onFirstSheet(state.hoveredIcon)) state.tooltip = tooltipText(state, state.hoveredIcon);
  }
  // Only y picks the cell, as this sheet has one column: y 400 falls in row 2 (397 to 424), icon
  // 25.
  if (609 < mx && mx < 641 && 342 < my && my < 479) {
    state.tooltip.clear();
    for (int r = 0; r < 5; ++r) {
      if (r * 27 + 343 < my && my < r * 27 + 370) {
        raster::drawBox(nullptr, 609, f(r * 27 + 343), 636, f(r * 27 + 370), kHighlight);
        state.hoveredIcon = r + 23;
      }
    }
    if (onSecondSheet(state.hoveredIcon)) state.tooltip = tooltipText(state, state.hoveredIcon);
  }
}

// Later drawings cover earlier ones, so the compare shape lies over the working shape and the
// markers over both.
void drawScene(const EditorState& state) {
  drawBackdrop(state);
  kestrum::RENDERPOLY(state.screenTarget, state.workingPolygon);
  kestrum::RENDERPOLY(state.screenTarget, state.comparePolygon);
  if (state.showVertices == 1) {
    kestrum::RENDERVERTICES(state.screenTarget, state.workingPolygon, 0xFFFF0000);
    // Drawn after the red markers so that the selected vertex shows green.
    kestrum::RENDERSINGLEVERTEX(state.screenTarget, state.workingPolygon, state.selectedVertex, 0xFF00FF00);
  }
  if (state.interfaceHidden == 0) {
    raster::drawImage(nullptr, kIconSheet1X, kIconSheet1Y, state.iconSheet1);
    raster::drawImage(nullptr, kIconSheet2X, kIconSheet2Y, state.iconSheet2);
  }
}

// editLatch stays 0 from an editing action until rearmLatches finds its keys and buttons released.
// Until then the number is kept, which lets blocked hold off mouse editing for the rest of a
// press.
void releaseHoveredIcon(EditorState& state) {
  if (state.hoveredIcon > 0 && state.editLatch == 1) state.hoveredIcon = iconNumber(Icon::none);
}

void drawCrossHair(const EditorState& state) {
  const float x = f(state.mouseX), y = f(state.mouseY);
  raster::drawLine(nullptr, x - 15, y, x + 15, y, state.cursorColour);
  raster::drawLine(nullptr, x, y + 15, x, y - 15, state.cursorColour);
  // Drawn last because both lines pass through the centre and would cover it.
  raster::drawPixel(nullptr, x, y, 0xFF000000);
}

}  // namespace vexlo
