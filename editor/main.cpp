// Vexlo: opens the device, starts up, and runs frames until the user quits.
#include <cstdio>
#include <memory>

#include "frame.h"
#include "startup.h"

int main() {
  auto state = std::make_unique<vexlo::EditorState>();
  if (const vexlo::FatalError error = vexlo::startUp(*state); error.number != 0) {
    std::fprintf(stderr, "%s\n", vexlo::fatalReport(error).c_str());
    return error.number;
  }
  while (vexlo::runFrame(*state) == vexlo::FrameOutcome::running) {
  }
  vexlo::shutDown(*state);
  return 0;
}
