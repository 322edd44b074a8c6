#include "latches.h"

#include <array>

#include "device/device.h"
#include "device/scancodes.h"

namespace vexlo {
namespace {

namespace scan = device::scan;

// Keys whose commands (or view changes) are editing actions.
constexpr std::array kEditingGroup = {scan::kF,  scan::kLeft, scan::kRight, scan::kUp, scan::kDown, scan::kF1,
                                      scan::kF3, scan::kF2,   scan::kQ,     scan::kN,  scan::kX,    scan::kF9,
                                      scan::kV,  scan::kE,    scan::kM,     scan::kI,  scan::kO};
// Keys of the toggle commands, undo and redo.
constexpr std::array kToggleGroup = {scan::k1, scan::kTab, scan::kT,        scan::k2,      scan::kU,
                                     scan::kF8, scan::kR,  scan::kPageDown, scan::kPageUp};

template <size_t N>
bool anyHeld(const std::array<int, N>& keys) {
  for (int k : keys) {
    if (device::keyHeld(k)) return true;
  }
  return false;
}

// Both buttons together (3) and no pointer state (-1) count as released.
bool buttonDown(const EditorState& state) { return state.mouseButtons == 1 || state.mouseButtons == 2; }

}  // namespace

void rearmLatches(EditorState& state) {
  if (state.editLatch == 0 && !buttonDown(state) && !anyHeld(kEditingGroup)) {
    state.editLatch = 1;
    state.historyPending = 1;
  }
  if (state.toggleLatch == 0 && !anyHeld(kToggleGroup) && !buttonDown(state)) state.toggleLatch = 1;
}

}  // namespace vexlo
