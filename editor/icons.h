// The icons of the panel by name. hoveredIcon holds their numbers: the first
// sheet's cells are icons 1 to 22 (row by row), the second sheet's 23 to 27
// (top down); tooltips and commands are keyed by the same numbers.
#pragma once

#include <cstdint>

namespace vexlo {

enum class Icon : int32_t {
  none = 0,
  // First sheet, top row.
  removeVertex = 1,
  insertVertex = 2,
  centrePolyline = 3,
  zeroRotation = 4,
  noZoom = 5,
  homeCamera = 6,
  vertexUp = 7,
  vertexDown = 8,
  gridSnap = 9,
  snapToVertex = 10,
  showVertices = 11,
  // First sheet, bottom row.
  closePolyline = 12,
  mirrorPolyline = 13,
  loadCompare = 14,
  unloadCompare = 15,
  loadBitmap = 16,
  bitmapOnOff = 17,
  undo = 18,
  redo = 19,
  hideInterface = 20,
  scalePolyline = 21,
  shiftCentre = 22,
  // Second sheet.
  newPolyline = 23,
  loadPolyline = 24,
  save = 25,
  saveAs = 26,
  quit = 27,
  // Belongs to no icon and no hover test sets it: set after a click that must
  // not go on to edit (hiding the panel, a shift-centre click, an add that
  // found no memory), it keeps mouse editing off until the buttons are
  // released and the release step clears it.
  blocked = 28,
};

constexpr int32_t iconNumber(Icon icon) { return static_cast<int32_t>(icon); }

// Which sheet a hovered number belongs to.
constexpr bool onFirstSheet(int32_t hovered) {
  return hovered >= iconNumber(Icon::removeVertex) && hovered <= iconNumber(Icon::shiftCentre);
}
constexpr bool onSecondSheet(int32_t hovered) {
  return hovered >= iconNumber(Icon::newPolyline) && hovered <= iconNumber(Icon::quit);
}

// Mouse editing stays off while the pointer's icon is on the second sheet
// (the first lies below the editing area anyway) or editing is blocked.
constexpr bool keepsEditingOff(int32_t hovered) { return hovered >= iconNumber(Icon::newPolyline); }

}  // namespace vexlo
