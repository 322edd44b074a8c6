// Shared helpers of the raster core's primitives: the destination, coordinate
// rounding and the blended pixel store. Private to platform/raster.
#pragma once

#include <cmath>
#include <cstdint>

#include "raster/draw.h"
#include "raster/image.h"

namespace raster::detail {

// Rounded coordinates are kept within +-2^60: far beyond any image side, yet
// small enough that sums and products of two of them fit in 128 bits.
inline constexpr int64_t kCoordinateLimit = int64_t{1} << 60;

// Nearest whole number, halves away from zero, clamped to +-kCoordinateLimit.
// False for NaN and infinities: the primitive then draws nothing.
inline bool roundCoordinate(float v, int64_t& out) {
  // Every coordinate near an image takes this branch: one comparison, which
  // NaN fails, instead of the checks below.
  if (std::fabs(v) < 0x1p30f) {
    const double d = v;
    out = d >= 0.0 ? static_cast<int64_t>(d + 0.5) : -static_cast<int64_t>(-d + 0.5);
    return true;
  }
  if (!std::isfinite(v)) return false;
  const double d = v;  // exact: every float is a double
  constexpr double kLimit = static_cast<double>(kCoordinateLimit);
  if (d >= kLimit) {
    out = kCoordinateLimit;
  } else if (d <= -kLimit) {
    out = -kCoordinateLimit;
  } else {
    // d + 0.5 is exact here, and truncation is floor for what is not negative.
    out = d >= 0.0 ? static_cast<int64_t>(d + 0.5) : -static_cast<int64_t>(-d + 0.5);
  }
  return true;
}

inline Image& destination(Image* dst) { return dst != nullptr ? *dst : screen(); }

inline bool inside(const Image& img, int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x < img.width && y < img.height;
}

// The pixels a primitive may touch: every column of the image, and the rows
// [top, bottom) of it (all of them, or one band when the drawing is split
// between threads).
struct Clip {
  int64_t width;
  int64_t top;
  int64_t bottom;
};

inline Clip wholeImage(const Image& img) { return {img.width, 0, img.height}; }

// The rows of the band that lie on the image.
inline Clip bandClip(const Image& img, RowBand rows) {
  const int64_t top = rows.top < 0 ? 0 : rows.top;
  const int64_t bottom = rows.bottom > img.height ? img.height : rows.bottom;
  return {img.width, top, bottom < top ? top : bottom};
}

inline bool inside(const Clip& clip, int64_t x, int64_t y) {
  return x >= 0 && x < clip.width && y >= clip.top && y < clip.bottom;
}

// Red and blue share one multiply in separate 16-bit lanes; each lane's sum
// d * (256 - a) + s * a stays below 65536, so the lanes never spill.
inline Colour blendPixel(Colour d, Colour s) {
  const uint32_t a = s >> 24;
  if (a == 0xFFu) return s;
  const uint32_t ia = 256u - a;
  const uint32_t rb = (((d & 0x00FF00FFu) * ia + (s & 0x00FF00FFu) * a) >> 8) & 0x00FF00FFu;
  const uint32_t g = (((d & 0x0000FF00u) * ia + (s & 0x0000FF00u) * a) >> 8) & 0x0000FF00u;
  return (d & 0xFF000000u) | rb | g;
}

// Stores one pixel that is known to lie inside the image.
inline void storePixel(Image& img, int64_t x, int64_t y, Colour c) {
  Colour& p = img.pixels[static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)];
  p = blendPixel(p, c);
}

inline void plotClipped(Image& img, int64_t x, int64_t y, Colour c) {
  if (inside(img, x, y)) storePixel(img, x, y, c);
}

// A horizontal run from x1 to x2 (x1 <= x2) on row y, clipped.
void horizontalRun(Image& img, int64_t x1, int64_t x2, int64_t y, Colour c);
// A vertical run from y1 to y2 (y1 <= y2) in column x, clipped.
void verticalRun(Image& img, int64_t x, int64_t y1, int64_t y2, Colour c);

}  // namespace raster::detail
