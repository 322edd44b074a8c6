/*
 * Brings a freshly constructed state to the point where frames can run, and takes it down again.
 * startUp works in a fixed order (window, pointer, view, images) and returns at the first step
 * that fails, so the error number tells how far it came. fatalReport turns that record into one
 * line of text, and shutDown drops the images before it closes the device.
 */
#include "startup.h"

#include "device/device.h"
#include "raster/bmp.h"
#include "raster/draw.h"

namespace vexlo {
namespace {

// A file that cannot be opened gives 2; every other load failure falls through to 3.
FatalError loadIconSheet(raster::Image& sheet, const char* file) {
  const int result = raster::loadBmpInto(sheet, file);
  if (result == raster::kBmpLoaded) return FatalError{};
  const std::string place = std::string("at start-up, loading the icon sheet \"") + file + "\"";
  if (result == raster::kBmpCannotOpen) return FatalError{2, "file not found", place};
  return FatalError{3, "file I/O error", place};
}

}  // namespace

FatalError startUp(EditorState& state) {
  std::string why;
  if (!device::open(&why)) {
    return FatalError{1, "graphics window unavailable", "at start-up, opening the 640 x 480 window: " + why};
  }
  device::placePointer(320, 240);

  // The shapes, the history slots and every other field were constructed
  // with the state, in declaration order. The working shape's origin comes
  // from the camera, as in every frame.
  state.workingPolygon.scale = 1.0;
  // With the camera at 0, 0 the origin lands on 320, 240, the middle of the window.
  state.workingPolygon.x = 320 - state.cameraX;
  state.workingPolygon.y = 240 - state.cameraY;

  state.spriteImage = raster::makeImage(5, 5);
  state.iconSheet1 = raster::makeImage(306, 57);
  state.iconSheet2 = raster::makeImage(30, 138);
  if (FatalError e = loadIconSheet(state.iconSheet1, kIconSheet1File); e.number != 0) return e;
  if (FatalError e = loadIconSheet(state.iconSheet2, kIconSheet2File); e.number != 0) return e;
  return FatalError{};
}

std::string fatalReport(const FatalError& error) {
  return "Aborting due to runtime error " + std::to_string(error.number) + " (" + error.text + ") " +
         error.place;
}

void shutDown(EditorState& state) {
  raster::clearScreen();
  state.spriteImage = raster::Image{};
  state.iconSheet1 = raster::Image{};
  state.iconSheet2 = raster::Image{};
  device::close();
}

}  // namespace vexlo
