// Vexlo: opens the device, starts up, and runs frames until the user quits.
//
//   vexlo          an empty working shape
//   vexlo FILE     FILE loaded as the working shape, as F3 with its name would
#include <cstdio>
#include <memory>

#include "file_open.h"
#include "frame.h"
#include "startup.h"

namespace {

constexpr int kUsageError = 64;  // apart from the fatal start-up errors' numbers

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: vexlo [FILE]\n");
    return kUsageError;
  }
  auto state = std::make_unique<vexlo::EditorState>();
  if (const vexlo::FatalError error = vexlo::startUp(*state); error.number != 0) {
    std::fprintf(stderr, "%s\n", vexlo::fatalReport(error).c_str());
    return error.number;
  }
  if (argc == 2) vexlo::openShapeFile(*state, argv[1]);
  while (vexlo::runFrame(*state) == vexlo::FrameOutcome::running) {
  }
  vexlo::shutDown(*state);
  return 0;
}
