// Peak memory of tracing the 16,384 x 16,384 mask of smooth noise, beyond
// the picture itself: the process's peak resident size once the picture is
// made, and again after tracing it. One tracer per run, since the peak only
// grows: `trace_memory_report kestrum` or `trace_memory_report potrace`
// (potrace's own bitmap, 1 bit a pixel, counted in its figure).
#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "kestrum/geometry.h"
#include "trace_inputs.h"

namespace {

double peakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
  const bool potrace = argc > 1 && std::strcmp(argv[1], "potrace") == 0;
  if (argc > 1 && !potrace && std::strcmp(argv[1], "kestrum") != 0) {
    std::fprintf(stderr, "usage: trace_memory_report [kestrum|potrace]\n");
    return 2;
  }
  const raster::Image image = trace_inputs::noiseMask(16384);
  const double before = peakMiB();
  size_t vertices = 0;
  if (potrace) {
    trace_inputs::PotraceBitmap bitmap;
    trace_inputs::packBitmap(image, bitmap);
    potrace_param_t* params = trace_inputs::potraceParams();
    potrace_state_t* state = potrace_trace(params, &bitmap.bitmap);
    for (const potrace_path_t* p = state->plist; p != nullptr; p = p->next) vertices += size_t(p->curve.n);
    potrace_state_free(state);
    potrace_param_free(params);
  } else {
    kestrum::Outline outline;
    kestrum::TRACEIMAGE(outline, image, {});
    for (const kestrum::Stroke& s : outline.strokes) vertices += s.size();
  }
  const double after = peakMiB();
  std::printf("%s: picture %.0f MiB peak before tracing; %.1f MiB more at the peak of tracing (%zu %s)\n",
              potrace ? "potrace" : "kestrum", before, after - before, vertices,
              potrace ? "curve segments" : "outline points");
  return 0;
}
