// Memory of the editor holding a 1,000,000-vertex working shape with a full
// undo history, through the real frame loop on the scripted device (markers
// and snap to vertex on, the pointer on the shape). Prints the resident set
// after each step and the peak, and how the peak divides between the shape,
// the history and everything else. Not a timing benchmark: run it as it is.
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "device/scripted.h"
#include "editor_state.h"
#include "frame.h"
#include "history.h"
#include "startup.h"

namespace {

constexpr int32_t kVertices = 1'000'000;

// Resident set now, in MiB, from /proc/self/statm.
double residentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double mib(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int main() {
  if (::chdir(VEXLO_SHEET_DIR) != 0) {
    std::perror(VEXLO_SHEET_DIR);
    return 1;
  }
  device::script::reset();
  auto state = std::make_unique<vexlo::EditorState>();
  const vexlo::FatalError e = vexlo::startUp(*state);
  if (e.number != 0) {
    std::fprintf(stderr, "%s\n", vexlo::fatalReport(e).c_str());
    return 1;
  }
  const double started = residentMiB();

  {
    std::vector<kestrum::Vertex> ring(kVertices);
    for (int32_t i = 0; i < kVertices; ++i) {
      const double t = 2.0 * 3.141592653589793 * i / kVertices;
      const double r = 100.0 + 20.0 * std::sin(7.0 * t);
      ring[static_cast<size_t>(i)] = kestrum::Vertex(r * std::cos(t), r * std::sin(t), 0xC0FFFFFF, 0);
    }
    kestrum::ADDVERTICES(state->workingPolygon, ring.data(), kVertices, 1);
  }
  if (state->workingPolygon.vertexCount != kVertices) return 1;
  const double withShape = residentMiB();

  // Thirty edits, each recorded: a full history of million-vertex snapshots.
  for (int k = 0; k < 30; ++k) {
    state->workingPolygon.vertices[k].x += 1.0;
    state->historyPending = 1;
    vexlo::recordHistory(*state);
  }
  if (state->historyCount != 30) return 1;
  const double withHistory = residentMiB();

  state->snapToVertex = 1;
  state->showVertices = 1;
  device::script::setPointer(420, 240, 0);
  for (int f = 0; f < 10; ++f) vexlo::runFrame(*state);
  const double afterFrames = residentMiB();
  const double peak = peakMiB();

  const size_t vertexBytes = sizeof(kestrum::Vertex) * static_cast<size_t>(kVertices);
  std::printf("Editor with a %d-vertex shape (%zu bytes a vertex), full history, 10 frames\n", kVertices,
              sizeof(kestrum::Vertex));
  std::printf("  resident after start-up     %8.1f MiB\n", started);
  std::printf("  after loading the shape     %8.1f MiB  (+%.1f; the vertex list is %.1f MiB)\n", withShape,
              withShape - started, mib(vertexBytes));
  std::printf("  after 30 recorded edits     %8.1f MiB  (+%.1f; 30 snapshots are %.1f MiB)\n", withHistory,
              withHistory - withShape, 30 * mib(vertexBytes));
  std::printf("  after 10 frames             %8.1f MiB  (+%.1f: world copies and drawing buffers)\n", afterFrames,
              afterFrames - withHistory);
  std::printf("  peak resident set           %8.1f MiB\n", peak);
  return 0;
}
