#include "frame_pacer.h"

#include <algorithm>

namespace device::pacing {

int64_t refreshPeriodMicros(int refreshRateHz) {
  // Below 20 Hz or above 1000 Hz a reported rate is more likely a driver's
  // placeholder than a real display.
  if (refreshRateHz < 20 || refreshRateHz > 1000) refreshRateHz = 60;
  return (1'000'000 + refreshRateHz / 2) / refreshRateHz;
}

void FramePacer::reset() { *this = FramePacer(); }

void FramePacer::shown(int64_t nowMicros) {
  haveShown_ = true;
  lastShown_ = nowMicros;
}

int64_t FramePacer::nextRetrace(int64_t nowMicros, int64_t periodMicros) {
  int64_t tick;
  if (haveTick_ && nowMicros <= lastTick_ + 2 * periodMicros) {
    tick = lastTick_ + periodMicros;
  } else if (haveShown_) {
    tick = std::max(nowMicros, lastShown_ + periodMicros);
  } else {
    tick = nowMicros;
  }
  haveTick_ = true;
  lastTick_ = tick;
  return tick;
}

}  // namespace device::pacing
