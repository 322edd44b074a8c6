#include "history.h"

#include <cstring>
#include <utility>

#include "device/device.h"
#include "device/scancodes.h"
#include "icons.h"
#include "messages.h"

namespace vexlo {
namespace {

namespace scan = device::scan;

constexpr int32_t kCapacity = kHistorySlots - 1;  // slot 0 is never used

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

bool clicked(const EditorState& state, Icon icon) {
  return state.mouseButtons == 1 && state.hoveredIcon == iconNumber(icon);
}

}  // namespace

bool copyShape(const kestrum::Polygon& from, kestrum::Polygon& to) {
  if (&from == &to) return true;
  // Mode 1: the copy is exact whatever the destination's angle.
  kestrum::Polygon copy;
  kestrum::ADDVERTICES(copy, from.vertices, from.vertexCount, 1);
  if (copy.vertexCount != from.vertexCount) return false;
  std::swap(to.vertices, copy.vertices);
  std::swap(to.vertexCount, copy.vertexCount);
  to.angle = from.angle;
  to.scale = from.scale;
  to.x = from.x;
  to.y = from.y;
  return true;
}

namespace {

bool sameShape(const kestrum::Polygon& a, const kestrum::Polygon& b) {
  return a.vertexCount == b.vertexCount && a.angle == b.angle && a.scale == b.scale && a.x == b.x && a.y == b.y &&
         (a.vertexCount == 0 ||
          std::memcmp(a.vertices, b.vertices, sizeof(kestrum::Vertex) * static_cast<size_t>(a.vertexCount)) == 0);
}

// Shows the snapshot in slot `to` as the working shape, the cursor having
// stood on slot `from`. When memory is short for a copy beside the working
// shape, and the working shape is what slot `from` holds, its own list goes
// first: the slot keeps that state. False, with the working shape as it
// was, when even then there is no memory.
bool showSnapshot(EditorState& state, int32_t from, int32_t to) {
  kestrum::Polygon& working = state.workingPolygon;
  state.editCheckDue = 1;  // the title compares the shape with the stored one
  if (copyShape(state.historySlots[to], working)) return true;
  if (!sameShape(working, state.historySlots[from])) return false;
  kestrum::CLEARVERTICES(working);
  if (copyShape(state.historySlots[to], working)) return true;
  copyShape(state.historySlots[from], working);  // into the memory just given up
  return false;
}

}  // namespace

void runUndoRedo(EditorState& state) {
  const bool alt = device::keyHeld(scan::kAlt);
  const bool undo = (alt && device::keyHeld(scan::kU)) || clicked(state, Icon::undo);
  if (undo && state.toggleLatch == 1 && state.historyCount > 0) {
    state.toggleLatch = 0;
    const int32_t from = state.historyCursor;
    const int32_t to = from < state.historyCount ? from + 1 : from;
    // Also when the cursor stays at the oldest snapshot: it is shown again.
    if (showSnapshot(state, from, to)) {
      state.historyCursor = to;
      lowerSelection(state);
    } else {
      reportOutOfMemory(state);
    }
  }
  const bool redo = (alt && device::keyHeld(scan::kR)) || clicked(state, Icon::redo);
  if (redo && state.toggleLatch == 1) {
    state.toggleLatch = 0;
    if (state.historyCursor > 1) {
      if (showSnapshot(state, state.historyCursor, state.historyCursor - 1)) {
        --state.historyCursor;
        lowerSelection(state);
      } else {
        reportOutOfMemory(state);
      }
    }
  }
}

namespace {

// A slot whose snapshot the next recording drops (a state redo could
// reach, or the oldest of a full history) and that holds as many vertices
// as the working shape; null if there is none.
kestrum::Polygon* droppedSlotOfSameCount(EditorState& state) {
  auto& slots = state.historySlots;
  const int32_t count = state.workingPolygon.vertexCount;
  if (count == 0) return nullptr;
  for (int32_t k = 1; k < state.historyCursor; ++k) {
    if (slots[k].vertexCount == count) return &slots[k];
  }
  if (state.historyCursor == 1 && state.historyCount == kCapacity && slots[kCapacity].vertexCount == count) {
    return &slots[kCapacity];
  }
  return nullptr;
}

}  // namespace

void recordHistory(EditorState& state) {
  if (state.historyPending != 1 || device::keyHeld(scan::kAlt)) return;
  state.historyPending = 0;
  state.editCheckDue = 1;  // the title compares the shape with the stored one
  // The copy comes first: without memory for it the history stays whole.
  // A snapshot about to be dropped lends its array when it is the right
  // size: for a large shape the first touch of fresh memory costs far more
  // than copying the vertices.
  kestrum::Polygon snapshot;
  const kestrum::Polygon& working = state.workingPolygon;
  if (kestrum::Polygon* dropped = droppedSlotOfSameCount(state)) {
    moveSnapshot(*dropped, snapshot);
    std::memcpy(static_cast<void*>(snapshot.vertices), working.vertices,
                sizeof(kestrum::Vertex) * static_cast<size_t>(working.vertexCount));
    snapshot.angle = working.angle;
    snapshot.scale = working.scale;
    snapshot.x = working.x;
    snapshot.y = working.y;
  } else if (!copyShape(working, snapshot)) {
    reportOutOfMemory(state);
    return;
  }
  auto& slots = state.historySlots;
  if (state.historyCount < kCapacity) ++state.historyCount;
  // Make room at the cursor; with a full history the oldest snapshot goes.
  if (state.historyCursor < kCapacity && state.historyCount > state.historyCursor) {
    for (int32_t k = state.historyCount; k >= state.historyCursor + 1; --k) moveSnapshot(slots[k - 1], slots[k]);
  }
  moveSnapshot(snapshot, slots[state.historyCursor]);
  state.historyCount = state.historyCount - state.historyCursor + 1;
  // The new snapshot becomes slot 1; the states redo could have reached go.
  if (state.historyCursor > 1) {
    for (int32_t k = 1; k <= state.historyCount; ++k) moveSnapshot(slots[k + state.historyCursor - 1], slots[k]);
  }
  state.historyCursor = 1;
}

}  // namespace vexlo
