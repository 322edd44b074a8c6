// Frame pacing of the window device's waitRetrace.
//
// A vsync present blocks until the retrace on some systems and returns at
// once on others (a virtual X server, some drivers), so the device keeps its
// own retrace clock: a grid of ticks one refresh period apart. waitRetrace
// sleeps until the next tick. Keeping a fixed grid, instead of measuring from
// whenever the last present returned, means sleep overshoot never adds up,
// and when presents do block on the real retrace the loop still presents
// once per retrace instead of falling to every second one.
//
// Times are microseconds on a steady clock; nothing here reads a clock.
#pragma once

#include <cstdint>

namespace device::pacing {

// The refresh period for a display mode's refresh rate in Hz. A rate of 0
// means unknown; it and implausible rates give 60 Hz.
int64_t refreshPeriodMicros(int refreshRateHz);

class FramePacer {
 public:
  // Forgets all ticks and frames.
  void reset();

  // A frame was presented at this time.
  void shown(int64_t nowMicros);

  // The time at which the next retrace starts, seen at nowMicros; the caller
  // sleeps until then (it may already have passed when the frame ran late).
  // The answer becomes the latest tick. A tick more than a period late is
  // given up: the grid restarts one period after the last frame shown, or
  // now if that has passed too.
  int64_t nextRetrace(int64_t nowMicros, int64_t periodMicros);

 private:
  bool haveTick_ = false;
  int64_t lastTick_ = 0;
  bool haveShown_ = false;
  int64_t lastShown_ = 0;
};

}  // namespace device::pacing
