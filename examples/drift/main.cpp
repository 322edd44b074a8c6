// Drift: a few hundred shapes drift and turn; those whose outlines touch,
// cross or lie inside another's light up. Kestrum finds the pairs
// (FINDOVERLAPPINGPAIRS) and draws the shapes
// (RENDERLIST) into a picture that SDL2 shows, or that is saved as a PNG.
//
//   drift [--shapes FOLDER] [--count N] [--seed S]           in a window
//   drift --frames N --shot FILE.png [--shapes ...] ...      no window: N frames, then the last one saved
//   drift --cross [...]                                       two shapes of the first kind crossed, still
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drift_world.h"
#include "png_shot.h"
#include "window.h"

namespace {

struct Options {
  std::string shapes = DRIFT_SHAPES_DIR;
  int count = 300;
  uint32_t seed = 1;
  int frames = -1;  // headless when set
  std::string shot;
  bool cross = false;
};

bool number(const char* text, long lo, long hi, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && out >= lo && out <= hi;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cross") {
      o.cross = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    long n;
    if (arg == "--shapes") {
      o.shapes = value;
    } else if (arg == "--count" && number(value, 1, 100000, n)) {
      o.count = static_cast<int>(n);
    } else if (arg == "--seed" && number(value, 0, 0xFFFFFFFFL, n)) {
      o.seed = static_cast<uint32_t>(n);
    } else if (arg == "--frames" && number(value, 1, 100000000, n)) {
      o.frames = static_cast<int>(n);
    } else if (arg == "--shot") {
      o.shot = value;
    } else {
      return false;
    }
  }
  return (o.frames < 0) == o.shot.empty();  // headless needs both
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: drift [--shapes FOLDER] [--count N | --cross] [--seed S] [--frames N --shot FILE.png]\n");
    return 2;
  }
  drift::World world;
  std::string error;
  if (!drift::loadKinds(o.shapes, world, error)) {
    std::fprintf(stderr, "drift: %s\n", error.c_str());
    return 1;
  }
  if (o.cross) {
    drift::crossAtCentre(world);
  } else {
    drift::populate(world, o.count, o.seed);
  }
  raster::Image picture = raster::makeImage(world.width, world.height);
  if (picture.pixels.empty()) {
    std::fprintf(stderr, "drift: not enough memory for the picture\n");
    return 1;
  }

  if (o.frames > 0) {
    for (int f = 0; f < o.frames; ++f) drift::step(world);
    drift::draw(world, picture);
    if (!drift::writePng(picture, o.shot, error)) {
      std::fprintf(stderr, "drift: %s\n", error.c_str());
      return 1;
    }
    std::printf("drift: %d frames, %zu overlapping pairs in the last, saved %s\n", o.frames, world.pairs.size(),
                o.shot.c_str());
    return 0;
  }

  drift::Window* window = drift::openWindow(world.width, world.height, error);
  if (window == nullptr) {
    std::fprintf(stderr, "drift: no window: %s\n", error.c_str());
    return 1;
  }
  do {
    drift::step(world);
    drift::draw(world, picture);
  } while (drift::show(window, picture));
  drift::closeWindow(window);
  return 0;
}
