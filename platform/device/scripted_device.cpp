// The scripted device: the calls of <device/device.h> answered from a script
// on a virtual clock, with no display. See <device/scripted.h>.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

#include "device/device.h"
#include "device/scancodes.h"
#include "device/scripted.h"
#include "raster/console.h"

namespace device {
namespace {

struct TypedLine {
  std::string text;
  bool enterHeld;
};

struct ScriptState {
  bool failNextOpen = false;
  bool open = false;
  bool locked = false;
  bool pointerHidden = false;
  bool closeRequested = false;
  PointerState pointer;  // starts outside: -1, -1, -1
  PointerState placed;
  std::array<bool, scan::kCount> held{};
  // Enter held only until the clock moves on, after a typed line was read.
  bool enterHeldAfterRead = false;
  std::deque<TypedLine> lines;
  std::deque<std::string> drops;  // dropped files not yet taken
  std::string title;
  int64_t titleChanges = 0;
  std::multimap<int64_t, std::function<void()>> scheduled;
  int64_t now = 0;
  int64_t presents = 0;
  int64_t idleSince = 0;  // virtual time of the last input change or pointer read
};

ScriptState& state() {
  static ScriptState s;
  return s;
}

void inputChanged() { state().idleSince = state().now; }

// Moves the clock and applies every scheduled change that has come due, in
// time order; changes scheduled for the same time run in the order given.
void advanceTo(int64_t t) {
  ScriptState& s = state();
  if (t > s.now) s.enterHeldAfterRead = false;
  while (!s.scheduled.empty() && s.scheduled.begin()->first <= t) {
    auto it = s.scheduled.begin();
    s.now = std::max(s.now, it->first);
    auto change = std::move(it->second);
    s.scheduled.erase(it);
    change();
    inputChanged();
  }
  s.now = std::max(s.now, t);
}

[[noreturn]] void giveUp(const char* what) {
  std::fprintf(stderr,
               "scripted device: %s at virtual time %lld us with nothing left in the script; "
               "the program is waiting for input the script never gives\n",
               what, static_cast<long long>(state().now));
  std::abort();
}

}  // namespace

bool open(std::string* why) {
  ScriptState& s = state();
  if (s.failNextOpen) {
    s.failNextOpen = false;
    if (why != nullptr) *why = "the scripted device was told to fail";
    return false;
  }
  s.open = true;
  return true;
}

void close() { state().open = false; }

void placePointer(int x, int y) {
  ScriptState& s = state();
  s.placed = PointerState{x, y, 0};
  s.pointerHidden = true;
}

// The editor reads the pointer once at the start of every frame and never
// while it waits inside one, so a read also tells the idle guard that the
// program is not stuck waiting.
PointerState readPointer() {
  inputChanged();
  return state().pointer;
}

bool keyHeld(int scanCode) {
  const ScriptState& s = state();
  if (scanCode == scan::kEnter && s.enterHeldAfterRead) return true;
  if (scanCode < 0 || scanCode >= scan::kCount) return false;
  return s.held[static_cast<size_t>(scanCode)];
}

void lockScreen() { state().locked = true; }

void unlockScreen() {
  ScriptState& s = state();
  s.locked = false;
  ++s.presents;
}

void waitRetrace() {
  const int64_t now = state().now;
  const int64_t period = script::kFramePeriodMicros;
  advanceTo((now / period + 1) * period);
}

void sleepMs(int milliseconds) {
  ScriptState& s = state();
  advanceTo(s.now + static_cast<int64_t>(std::max(milliseconds, 0)) * 1000);
  if (s.scheduled.empty() && s.now - s.idleSince > script::kIdleLimitMicros) giveUp("a wait went on");
}

std::string readLine() {
  ScriptState& s = state();
  // Typing takes time: let scheduled input come due until a line is there.
  while (s.lines.empty()) {
    if (s.scheduled.empty()) giveUp("readLine was called");
    advanceTo(s.scheduled.begin()->first);
  }
  TypedLine line = std::move(s.lines.front());
  s.lines.pop_front();
  raster::LineEditor editor;
  for (char c : line.text) editor.type(c);
  advanceTo(s.now + 1000 * static_cast<int64_t>(line.text.size() + 1));
  s.enterHeldAfterRead = line.enterHeld;
  return editor.text();
}

bool takeCloseRequest() {
  ScriptState& s = state();
  const bool requested = s.closeRequested;
  s.closeRequested = false;
  return requested;
}

void setTitle(const std::string& title) {
  ScriptState& s = state();
  if (s.title == title) return;
  s.title = title;
  ++s.titleChanges;
}

bool takeDroppedFile(std::string* path) {
  ScriptState& s = state();
  if (s.drops.empty()) return false;
  if (path != nullptr) *path = std::move(s.drops.front());
  s.drops.pop_front();
  return true;
}

namespace script {

void reset() { state() = ScriptState(); }

void holdKey(int scanCode) {
  if (scanCode >= 0 && scanCode < scan::kCount) state().held[static_cast<size_t>(scanCode)] = true;
  inputChanged();
}

void releaseKey(int scanCode) {
  if (scanCode >= 0 && scanCode < scan::kCount) state().held[static_cast<size_t>(scanCode)] = false;
  inputChanged();
}

void releaseAllKeys() {
  state().held.fill(false);
  inputChanged();
}

void setPointer(int x, int y, int buttons) {
  state().pointer = PointerState{x, y, buttons};
  inputChanged();
}

void pointerOutside() {
  state().pointer = PointerState{};
  inputChanged();
}

void typeLine(const std::string& text, bool enterHeld) {
  state().lines.push_back(TypedLine{text, enterHeld});
  inputChanged();
}

void requestClose() {
  state().closeRequested = true;
  inputChanged();
}

void dropFile(const std::string& path) {
  state().drops.push_back(path);
  inputChanged();
}

std::string title() { return state().title; }
int64_t titleChanges() { return state().titleChanges; }

void schedule(int64_t atMicros, std::function<void()> change) {
  if (atMicros <= state().now) {
    change();
    inputChanged();
    return;
  }
  state().scheduled.emplace(atMicros, std::move(change));
}

int64_t nowMicros() { return state().now; }
int64_t presentCount() { return state().presents; }
bool isOpen() { return state().open; }
bool pointerHidden() { return state().pointerHidden; }
PointerState placedPointer() { return state().placed; }
void failNextOpen() { state().failNextOpen = true; }

}  // namespace script
}  // namespace device
