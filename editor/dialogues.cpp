#include "dialogues.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "backdrop.h"
#include "device/device.h"
#include "device/scancodes.h"
#include "messages.h"
#include "raster/console.h"
#include "raster/draw.h"
#include "kestrum/shape_file.h"
#include "title.h"

namespace vexlo {
namespace {

namespace scan = device::scan;

constexpr size_t kMaxAnswer = 4096;
// Line prompts start in text cell row 14, column 1 (cells count from 1), whose
// top-left pixel is (0, 104).
constexpr int kPromptRow = 14;
constexpr int kPromptColumn = 1;

bool yesOrNoHeld() { return device::keyHeld(scan::kY) || device::keyHeld(scan::kN); }

// A close request that arrives while a dialogue waits is kept for the next
// command phase, which asks the quit question.
bool closeArrived(EditorState& state) {
  if (device::takeCloseRequest()) state.closeRequested = 1;
  return state.closeRequested == 1;
}

// Cursor and colour for a line prompt, and the frame so far shown.
void openPrompt(const EditorState& state) {
  raster::consoleLocate(kPromptRow, kPromptColumn);
  raster::consoleSetColour(state.textColour);
  device::unlockScreen();
}

// Prints the prompt and reads lines until one ends with Enter still held
// (a line ended otherwise, such as by an Enter left over in the queue of
// typed keys, is read again after the prompt is printed once more).
// Returns the whole line; empty when the window is asked to close meanwhile.
std::string readPromptLine(EditorState& state, const std::string& prompt) {
  for (;;) {
    raster::consolePrint(prompt);
    std::string line = device::readLine();
    if (closeArrived(state)) return std::string();
    if (device::keyHeld(scan::kEnter)) return line;
  }
}

// Saves the working shape and reports the outcome in the message line. The
// working file becomes the name only when the save succeeded.
void saveWorkingShape(EditorState& state, const std::string& name) {
  const kestrum::SaveResult result = kestrum::SAVESHAPEFILE(name, state.workingPolygon);
  if (result.saved) {
    state.workingFile = name;
    markShapeStored(state);
    showMessage(state, "Polyline saved in " + name);
  } else if (!result.keptCopy.empty()) {
    showMessage(state, "Could not save " + name + "; its old content is in " + result.keptCopy);
  } else {
    showMessage(state, "Could not save " + name);
  }
}

}  // namespace

bool askYesNo(EditorState& state, const std::string& question, int x, int y, bool isQuitQuestion) {
  device::unlockScreen();
  // A key already held when the question appears is no answer.
  while (yesOrNoHeld()) {
    if (closeArrived(state)) break;
    device::sleepMs(1);
  }
  for (;;) {
    if (closeArrived(state)) {
      if (!isQuitQuestion) return false;
      state.closeRequested = 0;
      return true;
    }
    device::lockScreen();
    raster::drawText(nullptr, static_cast<float>(x), static_cast<float>(y), question, state.textColour);
    device::unlockScreen();
    device::sleepMs(1);
    if (yesOrNoHeld()) break;
  }
  return device::keyHeld(scan::kY);
}

std::string answerItem(std::string_view line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::string();
  size_t end;
  if (line[start] == '"') {
    ++start;
    end = line.find('"', start);
  } else {
    end = line.find(',', start);
  }
  if (end == std::string_view::npos) end = line.size();
  return std::string(line.substr(start, std::min(end - start, kMaxAnswer)));
}

void loadBitmapCommand(EditorState& state) {
  openPrompt(state);
  state.bitmapFileName.clear();
  state.bitmapFileName = answerItem(readPromptLine(state, "Please enter BMP file to load: "));
  loadBackdrop(state);
}

void loadCompareCommand(EditorState& state) {
  openPrompt(state);
  state.typedFileName.clear();
  state.typedFileName = answerItem(readPromptLine(state, "Please enter file to load (secondary shape): "));
  if (!state.typedFileName.empty() &&
      kestrum::LOADSHAPEFILE(state.typedFileName, state.comparePolygon) == kestrum::LoadOutcome::noMemory) {
    reportOutOfMemory(state);
  }
  state.typedFileName.clear();
}

void loadPolylineCommand(EditorState& state) {
  openPrompt(state);
  state.typedFileName.clear();
  state.typedFileName = answerItem(readPromptLine(state, "Please enter file to load: "));
  loadWorkingShape(state);
}

void loadWorkingShape(EditorState& state) {
  if (state.typedFileName.empty()) return;
  kestrum::Polygon& shape = state.workingPolygon;
  const double angle = shape.angle, scale = shape.scale;
  shape.angle = 0.0;
  shape.scale = 1.0;
  // A name that finds no file leaves the shape as it is; it still becomes the
  // working file, so a later save creates it. A file too large for memory
  // changes nothing at all, the view included.
  const kestrum::LoadOutcome outcome = kestrum::LOADSHAPEFILE(state.typedFileName, shape);
  if (outcome == kestrum::LoadOutcome::noMemory) {
    shape.angle = angle;
    shape.scale = scale;
    reportOutOfMemory(state);
    return;
  }
  if (outcome == kestrum::LoadOutcome::loaded) markShapeStored(state);
  state.workingFile = state.typedFileName;
  showMessage(state, "Loaded file " + state.typedFileName);
}

void saveAsCommand(EditorState& state) {
  openPrompt(state);
  state.typedFileName.clear();
  state.typedFileName = answerItem(readPromptLine(state, "Please enter file name to save to: "));
  if (!state.typedFileName.empty()) saveWorkingShape(state, state.typedFileName);
}

void saveCommand(EditorState& state) {
  openPrompt(state);
  state.typedFileName.clear();
  std::string name = state.workingFile;
  if (name.empty()) {
    state.typedFileName = answerItem(readPromptLine(state, "Please enter file name to save to: "));
    name = state.typedFileName;
  }
  if (!name.empty()) saveWorkingShape(state, name);
}

void scaleCommand(EditorState& state) {
  openPrompt(state);
  state.scaleFactor = kestrum::READNUMBER(readPromptLine(state, "Please input the scale factor: "));
  // Zero, negative and non-finite factors change nothing.
  if (!(state.scaleFactor > 0.0) || !std::isfinite(state.scaleFactor)) return;
  kestrum::Polygon& shape = state.workingPolygon;
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    shape.vertices[i].x *= state.scaleFactor;
    shape.vertices[i].y *= state.scaleFactor;
  }
}

}  // namespace vexlo
