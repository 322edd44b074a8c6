// The one record of editor variables, alive from start-up to the end of the
// process. Every field starts at the value the editor begins with; start-up
// (startup.cpp) then opens the device, places the shapes and loads the images.
#pragma once

#include <array>
#include <cstdint>
#include <numbers>
#include <string>

#include "kestrum/kestrum.h"
#include "raster/image.h"

namespace vexlo {

inline constexpr int kHistorySlots = 31;  // slot 0 unused, slots 1..30 hold snapshots

struct EditorState {
  // Shapes, images and drawing target.
  kestrum::Polygon workingPolygon;  // the shape being edited; its x, y, angle, scale are the view
  kestrum::Polygon comparePolygon;  // read-only shape that follows the pointer
  std::array<kestrum::Polygon, kHistorySlots> historySlots;  // undo snapshots, slot 1 newest
  kestrum::RenderTarget screenTarget;  // destination null: the screen
  raster::Image spriteImage = raster::makeImage(5, 5);  // backdrop bitmap, placeholder all mask
  raster::Image iconSheet1;  // 306 x 57, from "qzicons1.bmp"
  raster::Image iconSheet2;  // 30 x 138, from "qzicons2.bmp"

  // Pointer, read at the start of every frame; -1 while outside the window.
  int32_t mouseX = -1;
  int32_t mouseY = -1;
  int32_t mouseButtons = -1;  // 1 left, 2 right; compared as a whole value
  double pickX = 0.0;  // editing point: the pointer, or a caught vertex
  double pickY = 0.0;
  double snapX = 0.0;  // grid snap point for the pointer
  double snapY = 0.0;

  // View.
  int32_t cameraX = 0;  // the working shape's origin shows at (320 - cameraX, 240 - cameraY)
  int32_t cameraY = 0;
  double rotationStep = std::numbers::pi / 90.0;  // 2 degrees per frame of a rotation key
  int32_t gridSnap = 0;      // editing uses the grid snap point
  int32_t gridFactor = 1;    // grid cell in shape units: 1, 5 or 10
  int32_t snapToVertex = 0;  // vertices near the pointer catch it

  // Editing.
  int32_t selectedVertex = 0;
  uint32_t selectedColour = 0xFFFFFFFF;  // 0 means "none": the vertex starts a new stroke
  double alphaValue = 255.0;             // 0.0 .. 255.0, the alpha of selectedColour
  int32_t penUpNext = 0;                 // 1 exactly when selectedColour is 0
  int32_t insertMode = 0;                // the next click inserts a vertex
  int32_t shiftCentreMode = 0;           // the next click moves the shape's origin
  int32_t editLatch = 1;                 // 1 while no editing action is in progress
  int32_t toggleLatch = 1;               // 1 while no toggle command is in progress
  int32_t historyPending = 0;            // a snapshot is due

  // Undo history.
  int32_t historyCount = 0;   // snapshots held, 0..30
  int32_t historyCursor = 1;  // slot the working shape shows, 1..30

  // Interface panel.
  int32_t interfaceHidden = 0;
  int32_t backgroundMode = 1;           // 1 black, 2 white
  uint32_t textColour = 0xFFC8C8C8;     // set every frame from backgroundMode
  uint32_t cursorColour = 0xFFFFFFFF;   // set every frame from backgroundMode
  int32_t showVertices = 1;             // vertex markers are drawn
  int32_t hoveredIcon = 0;              // an Icon number (icons.h): 0 none, 28 blocked
  std::string tooltip;
  std::string messageText;
  double messageFrames = 0.0;           // frames left to show messageText
  std::string workingFile;
  uint64_t storedShapeDigest = 0;       // shapeDigest of the working shape as last loaded or saved
  int32_t shapeEdited = 0;              // 1 while the shape differs from that (the title's " *")
  int32_t editCheckCount = 0;           // vertex count at the last comparison
  int32_t editCheckDue = 0;             // 1 once an edit was recorded, undone or redone: compare again

  // Prompts.
  std::string typedFileName;   // answer of the shape file prompts
  std::string bitmapFileName;  // answer of the bitmap prompt
  double scaleFactor = 1.0;    // answer of the scale prompt, kept between prompts

  // The window's close button was pressed while a dialogue had the
  // keyboard; the quit question is asked in the next command phase.
  int32_t closeRequested = 0;

  // Backdrop.
  int32_t spriteVisible = 0;
  int32_t spriteWidth = 0;
  int32_t spriteHeight = 0;
};

}  // namespace vexlo
