// Checks the picture the drift example saves: 640 x 480, shapes drawn on
// black (a fair share of pixels in the shapes' own colours) and some of them
// lit up in white, as shapes in an overlapping pair are; or, with --all-lit,
// that every shape drawn is lit. Prints what it found;
// exit status 0 when all holds.
#include <cstdio>
#include <cstring>

#include "shape_tool/png_read.h"

int main(int argc, char** argv) {
  // --all-lit: every drawn pixel is white (every shape in the picture is in
  // a pair), and there are some.
  const bool allLit = argc == 3 && std::strcmp(argv[1], "--all-lit") == 0;
  if (argc != 2 && !allLit) {
    std::fprintf(stderr, "usage: example_shot_check [--all-lit] FILE.png\n");
    return 2;
  }
  const shape_tool_test::Picture pic = shape_tool_test::readPng(argv[argc - 1]);
  long black = 0, white = 0, coloured = 0;
  for (const uint32_t c : pic.pixels) {
    if (c == 0xFF000000u) {
      ++black;
    } else if (c == 0xFFFFFFFFu) {
      ++white;
    } else {
      ++coloured;
    }
  }
  std::printf("%d x %d: %ld black, %ld white (lit), %ld in the shapes' colours\n", pic.width, pic.height, black,
              white, coloured);
  if (allLit) {
    const bool ok = white > 200 && coloured == 0;
    if (!ok) std::printf("FAIL the shapes are not all lit\n");
    return ok ? 0 : 1;
  }
  // A few hundred outlines of some 20 to 60 pixels each, a share of them lit.
  const bool ok = pic.width == 640 && pic.height == 480 && coloured > 2000 && white > 500 && black > 640 * 480 / 2;
  if (!ok) std::printf("FAIL the picture does not show lit and unlit shapes on black\n");
  return ok ? 0 : 1;
}
