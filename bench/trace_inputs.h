// The pictures the tracing and simplifying benchmarks share: a 4,096 x
// 4,096 sprite sheet of a few hundred blobby sprites, a mask of smooth
// noise, and the same pictures as potrace's bitmaps.
#pragma once

#include <potracelib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "raster/image.h"

namespace trace_inputs {

// Sprites: 16 x 16 cells of 256 pixels, each a wobbly ring of random size.
inline raster::Image spriteSheet() {
  raster::Image image;
  image.width = image.height = 4096;
  image.pixels.assign(size_t{4096} * 4096, 0);
  std::mt19937 random(1);
  std::uniform_real_distribution<double> u(0, 1);
  for (int cy = 0; cy < 16; ++cy) {
    for (int cx = 0; cx < 16; ++cx) {
      const double r = 40 + 80 * u(random), phase = 6 * u(random);
      for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
          const double dx = x - 128, dy = y - 128, d2 = dx * dx + dy * dy;
          const double rr = r * (1 + 0.2 * std::sin(7 * std::atan2(dy, dx) + phase));
          if (d2 < rr * rr && d2 > rr * rr / 6) image.pixels[size_t(cy * 256 + y) * 4096 + cx * 256 + x] = 0xFF000000;
        }
      }
    }
  }
  return image;
}

// Smooth noise: a sum of a few sine waves, thresholded.
inline raster::Image noiseMask(int side) {
  raster::Image image;
  image.width = image.height = side;
  image.pixels.resize(size_t(side) * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double v = std::sin(x * 0.013) + std::sin(y * 0.017 + 1) + std::sin((x + y) * 0.0071 + 2) +
                       0.5 * std::sin(x * 0.051 - y * 0.043);
      image.pixels[size_t(y) * side + x] = v > 0.3 ? 0xFF000000 : 0;
    }
  }
  return image;
}

// The solid pixels (alpha 128 or more, Kestrum's default rule) as potrace's
// bitmap: scanline y is the picture's row y, so potrace's coordinates are
// the picture's corners.
struct PotraceBitmap {
  potrace_bitmap_t bitmap{};
  std::vector<potrace_word> words;
};

inline void packBitmap(const raster::Image& image, PotraceBitmap& out) {
  constexpr int kBits = 8 * sizeof(potrace_word);
  const int dy = (image.width + kBits - 1) / kBits;
  out.words.assign(size_t(dy) * image.height, 0);
  for (int y = 0; y < image.height; ++y) {
    const uint32_t* row = image.pixels.data() + size_t(y) * image.width;
    potrace_word* line = out.words.data() + size_t(y) * dy;
    for (int x = 0; x < image.width; ++x) {
      if ((row[x] >> 24) >= 128) line[x / kBits] |= potrace_word{1} << (kBits - 1 - x % kBits);
    }
  }
  out.bitmap.w = image.width;
  out.bitmap.h = image.height;
  out.bitmap.dy = dy;
  out.bitmap.map = out.words.data();
}

// Potrace's parameters: its defaults, but keeping every speck (turdsize 0)
// as Kestrum's trace does.
inline potrace_param_t* potraceParams() {
  potrace_param_t* p = potrace_param_default();
  p->turdsize = 0;
  return p;
}

}  // namespace trace_inputs
