#include "history.h"

#include <utility>

#include "device/device.h"
#include "device/scancodes.h"

namespace vexlo {
namespace {

namespace scan = device::scan;

constexpr int32_t kCapacity = kHistorySlots - 1;  // slot 0 is never used
constexpr int kUndoIcon = 18;
constexpr int kRedoIcon = 19;

// Hands a snapshot to another slot without copying its vertices: the array
// changes owner, the source slot is left empty. The slots hold the same
// snapshots as if each had been copied, but shifting a full history costs
// no more than one pointer per slot.
void moveSnapshot(kestrum::Polygon& from, kestrum::Polygon& to) {
  if (&from == &to) return;
  kestrum::CLEARVERTICES(to);
  std::swap(to.vertices, from.vertices);
  std::swap(to.vertexCount, from.vertexCount);
  to.angle = from.angle;
  to.scale = from.scale;
  to.x = from.x;
  to.y = from.y;
}

void lowerSelection(EditorState& state) {
  const int32_t last = state.workingPolygon.vertexCount - 1;
  if (state.selectedVertex > last) state.selectedVertex = last;
}

bool clicked(const EditorState& state, int icon) { return state.mouseButtons == 1 && state.hoveredIcon == icon; }

}  // namespace

void copyShape(const kestrum::Polygon& from, kestrum::Polygon& to) {
  if (&from == &to) return;
  kestrum::CLEARVERTICES(to);
  to.angle = from.angle;
  to.scale = from.scale;
  // Mode 1: the copy is exact whatever the destination's angle.
  kestrum::ADDVERTICES(to, from.vertices, from.vertexCount, 1);
  to.x = from.x;
  to.y = from.y;
}

void runUndoRedo(EditorState& state) {
  const bool alt = device::keyHeld(scan::kAlt);
  const bool undo = (alt && device::keyHeld(scan::kU)) || clicked(state, kUndoIcon);
  if (undo && state.toggleLatch == 1 && state.historyCount > 0) {
    state.toggleLatch = 0;
    if (state.historyCursor < state.historyCount) ++state.historyCursor;
    // Also when the cursor stays at the oldest snapshot: it is shown again.
    copyShape(state.historySlots[state.historyCursor], state.workingPolygon);
    lowerSelection(state);
  }
  const bool redo = (alt && device::keyHeld(scan::kR)) || clicked(state, kRedoIcon);
  if (redo && state.toggleLatch == 1) {
    state.toggleLatch = 0;
    if (state.historyCursor > 1) {
      --state.historyCursor;
      copyShape(state.historySlots[state.historyCursor], state.workingPolygon);
      lowerSelection(state);
    }
  }
}

void recordHistory(EditorState& state) {
  if (state.historyPending != 1 || device::keyHeld(scan::kAlt)) return;
  auto& slots = state.historySlots;
  if (state.historyCount < kCapacity) ++state.historyCount;
  // Make room at the cursor; with a full history the oldest snapshot goes.
  if (state.historyCursor < kCapacity && state.historyCount > state.historyCursor) {
    for (int32_t k = state.historyCount; k >= state.historyCursor + 1; --k) moveSnapshot(slots[k - 1], slots[k]);
  }
  copyShape(state.workingPolygon, slots[state.historyCursor]);
  state.historyCount = state.historyCount - state.historyCursor + 1;
  // The new snapshot becomes slot 1; the states redo could have reached go.
  if (state.historyCursor > 1) {
    for (int32_t k = 1; k <= state.historyCount; ++k) moveSnapshot(slots[k + state.historyCursor - 1], slots[k]);
  }
  state.historyPending = 0;
  state.historyCursor = 1;
}

}  // namespace vexlo
