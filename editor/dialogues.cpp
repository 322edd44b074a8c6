#include "dialogues.h"

#include <algorithm>

#include "device/device.h"
#include "device/scancodes.h"
#include "raster/console.h"
#include "raster/draw.h"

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

void openPrompt(const EditorState& state) {
  raster::consoleLocate(kPromptRow, kPromptColumn);
  raster::consoleSetColour(state.textColour);
  device::unlockScreen();
}

std::string promptLine(EditorState& state, const std::string& prompt) {
  openPrompt(state);
  for (;;) {
    raster::consolePrint(prompt);
    std::string line = device::readLine();
    if (closeArrived(state)) return std::string();
    if (device::keyHeld(scan::kEnter)) return line;
  }
}

std::string promptForName(EditorState& state, const std::string& prompt) {
  return answerItem(promptLine(state, prompt));
}

}  // namespace vexlo
