#include "file_commands.h"

#include <string>

#include "backdrop.h"
#include "dialogues.h"
#include "kestrum/shape_file.h"
#include "messages.h"
#include "title.h"

namespace vexlo {
namespace {

constexpr const char* kSavePrompt = "Please enter file name to save to: ";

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

void loadBitmapCommand(EditorState& state) {
  state.bitmapFileName.clear();
  state.bitmapFileName = promptForName(state, "Please enter BMP file to load: ");
  loadBackdrop(state);
}

void loadCompareCommand(EditorState& state) {
  state.typedFileName.clear();
  state.typedFileName = promptForName(state, "Please enter file to load (secondary shape): ");
  if (!state.typedFileName.empty() &&
      kestrum::LOADSHAPEFILE(state.typedFileName, state.comparePolygon) == kestrum::LoadOutcome::noMemory) {
    reportOutOfMemory(state);
  }
  state.typedFileName.clear();
}

void loadPolylineCommand(EditorState& state) {
  state.typedFileName.clear();
  state.typedFileName = promptForName(state, "Please enter file to load: ");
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
  state.typedFileName.clear();
  state.typedFileName = promptForName(state, kSavePrompt);
  if (!state.typedFileName.empty()) saveWorkingShape(state, state.typedFileName);
}

void saveCommand(EditorState& state) {
  state.typedFileName.clear();
  std::string name = state.workingFile;
  if (name.empty()) {
    state.typedFileName = promptForName(state, kSavePrompt);
    name = state.typedFileName;
  } else {
    openPrompt(state);  // the frame so far is shown even when no name is asked
  }
  if (!name.empty()) saveWorkingShape(state, name);
}

}  // namespace vexlo
