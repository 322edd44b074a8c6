// The soak's input. Every change the soak gives the scripted device is a
// line of the replay tool's script format: read by the tool's own script
// reader, applied the way the tool applies it, and recorded, so that the
// recorded script replayed by vexlo-replay gives the editor the same input
// at the same virtual times. Alongside, it keeps what the device was given
// (keys down, the pointer, close requests), which the dialogue answers and
// the checks need to know.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device/scancodes.h"
#include "script.h"

namespace vexlo_soak {

struct PointerModel {
  int x = -1;  // all -1 while the pointer is outside the window
  int y = -1;
  int buttons = -1;
};

class Input {
 public:
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // A new script for a freshly started editor; the device must have been
  // reset, so nothing given before is still scheduled.
  void restart(const std::string& header);

  // Reads one script line (without its line end), records it and applies it
  // now or, for "after", at its virtual time. A line the script reader
  // rejects, or one that runs frames, is a fault of the soak itself and
  // throws std::logic_error.
  void give(const std::string& line);

  // Records that one frame ran (merged into a "wait" right before it).
  void recordFrame();
  void comment(const std::string& text);

  const std::string& script() const { return script_; }
  int64_t framesRecorded() const { return frames_; }

  bool held(int scanCode) const;
  const PointerModel& pointer() const { return pointer_; }
  // Close requests given with "after" that have not reached the device yet.
  int pendingCloses() const { return pendingCloses_; }
  // Virtual time the last close request reached the device; -1 if none.
  int64_t lastCloseAt() const { return lastCloseAt_; }

 private:
  void apply(const vexlo::replay::Command& c);
  void record(const std::string& line);

  std::string script_;
  size_t lastWaitAt_ = std::string::npos;  // where a trailing "wait N" line starts
  int64_t lastWaitFrames_ = 0;
  int64_t frames_ = 0;
  std::array<bool, device::scan::kCount> held_{};
  PointerModel pointer_;
  int pendingCloses_ = 0;
  int64_t lastCloseAt_ = -1;
};

}  // namespace vexlo_soak
