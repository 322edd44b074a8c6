// Round circles, full turn, each pixel once.
//
// The circle of whole radius r around a whole centre is defined by its first
// octant: for x = 0, 1, ... while x <= h(x), the pixel (x, h(x)) with
// h(x) = the whole number nearest to sqrt(r^2 - x^2), i.e. the y with
// (y - 1/2)^2 <= r^2 - x^2 < (y + 1/2)^2. The other seven octants are its
// mirror images. h is monotone, so each mirror image's visible part is a run
// of x found by binary search, and a huge circle costs only its visible part.
#include <algorithm>
#include <cmath>

#include "raster_internal.h"

namespace raster {
namespace {

using uint128 = unsigned __int128;

constexpr int64_t kMaxRadius = int64_t{1} << 40;

// Floor of the square root of v (v < 2^82 here).
uint64_t isqrt(uint128 v) {
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(v)));
  while (static_cast<uint128>(r) * r > v) --r;
  while (static_cast<uint128>(r + 1) * (r + 1) <= v) ++r;
  return r;
}

struct Octant {
  int64_t r;
  int64_t h(int64_t x) const {
    const uint128 t = static_cast<uint128>(r) * r - static_cast<uint128>(x) * x;
    return static_cast<int64_t>((isqrt(4 * t) + 1) / 2);
  }
};

// One of the eight mirror images: pixel = centre + (sx * u, sy * v), where
// (u, v) is (x, h(x)) or, swapped, (h(x), x).
struct Mirror {
  int sx, sy;
  bool swapped;
};

constexpr Mirror kMirrors[8] = {
    {+1, -1, false}, {-1, -1, false}, {+1, +1, false}, {-1, +1, false},
    {+1, -1, true},  {-1, -1, true},  {+1, +1, true},  {-1, +1, true},
};

// x = 0 lies on an axis: mirrors 1, 3, 6 and 7 would repeat 0, 2, 4 and 5.
constexpr bool kUseOnAxis[8] = {true, false, true, false, true, true, false, false};
// x = h(x) lies on a diagonal: the swapped mirrors repeat the plain ones.
constexpr bool kUseOnDiagonal[8] = {true, true, true, true, false, false, false, false};

// Smallest x in [lo, hi] for which pred holds, where pred is false then true;
// hi + 1 when it never holds.
template <typename Pred>
int64_t firstTrue(int64_t lo, int64_t hi, Pred pred) {
  int64_t a = lo, b = hi + 1;
  while (a < b) {
    const int64_t mid = a + (b - a) / 2;
    if (pred(mid)) b = mid; else a = mid + 1;
  }
  return a;
}

// Plots the pixels of octant step (x, h) under every mirror, skipping the
// mirrors that repeat a pixel on an axis or a diagonal. No clipping.
inline void plotMirrors(Image& img, int64_t x0, int64_t y0, int64_t x, int64_t h, Colour colour) {
  for (int m = 0; m < 8; ++m) {
    if (x == 0 && !kUseOnAxis[m]) continue;
    if (x == h && !kUseOnDiagonal[m]) continue;
    const Mirror mir = kMirrors[m];
    const int64_t u = mir.swapped ? h : x;
    const int64_t v = mir.swapped ? x : h;
    detail::storePixel(img, x0 + mir.sx * u, y0 + mir.sy * v, colour);
  }
}

// The common case, a circle wholly on the image (every vertex marker, say):
// the octant walked incrementally in 64-bit arithmetic, h only ever falling.
void drawWholeCircle(Image& img, int64_t x0, int64_t y0, int64_t r, Colour colour) {
  int64_t h = r;
  for (int64_t x = 0;; ++x) {
    const int64_t fourT = 4 * (r * r - x * x);
    while (h > 0 && (2 * h - 1) * (2 * h - 1) > fourT) --h;
    if (x > h) break;
    plotMirrors(img, x0, y0, x, h, colour);
  }
}

}  // namespace

void drawCircle(Image* dst, float cx, float cy, float radius, Colour colour) {
  setPenPosition(cx, cy);
  int64_t x0, y0, r;
  if (!detail::roundCoordinate(cx, x0) || !detail::roundCoordinate(cy, y0) ||
      !detail::roundCoordinate(radius, r)) {
    return;
  }
  if (r < 0 || r > kMaxRadius) return;
  Image& img = detail::destination(dst);
  if (r == 0) {
    detail::plotClipped(img, x0, y0, colour);
    return;
  }
  // Nothing to do when the bounding square misses the image.
  if (x0 + r < 0 || y0 + r < 0 || x0 - r >= img.width || y0 - r >= img.height) return;
  if (x0 - r >= 0 && y0 - r >= 0 && x0 + r < img.width && y0 + r < img.height) {
    drawWholeCircle(img, x0, y0, r, colour);
    return;
  }

  const Octant oct{r};
  // Last x of the first octant: x - h(x) grows with x.
  const int64_t xEnd = firstTrue(0, r, [&](int64_t x) { return x > oct.h(x); }) - 1;

  for (int m = 0; m < 8; ++m) {
    const Mirror mir = kMirrors[m];
    // Coordinates of step x under this mirror; u(x) = x grows, h(x) shrinks.
    auto px = [&](int64_t x) { return x0 + mir.sx * (mir.swapped ? oct.h(x) : x); };
    auto py = [&](int64_t x) { return y0 + mir.sy * (mir.swapped ? x : oct.h(x)); };
    // Each of px, py is monotone in x, so "on the image" is one run of x for
    // each axis; the visible steps are their intersection.
    auto runOf = [&](auto&& coord, int64_t size, int64_t& lo, int64_t& hi) {
      const bool increasing = coord(xEnd) >= coord(0);
      if (increasing) {
        lo = std::max(lo, firstTrue(0, xEnd, [&](int64_t x) { return coord(x) >= 0; }));
        hi = std::min(hi, firstTrue(0, xEnd, [&](int64_t x) { return coord(x) > size - 1; }) - 1);
      } else {
        lo = std::max(lo, firstTrue(0, xEnd, [&](int64_t x) { return coord(x) <= size - 1; }));
        hi = std::min(hi, firstTrue(0, xEnd, [&](int64_t x) { return coord(x) < 0; }) - 1);
      }
    };
    int64_t lo = 0, hi = xEnd;
    runOf(px, img.width, lo, hi);
    runOf(py, img.height, lo, hi);
    for (int64_t x = lo; x <= hi; ++x) {
      const int64_t h = oct.h(x);
      if (x == 0 && !kUseOnAxis[m]) continue;
      if (x == h && !kUseOnDiagonal[m]) continue;
      const int64_t u = mir.swapped ? h : x;
      const int64_t v = mir.swapped ? x : h;
      detail::storePixel(img, x0 + mir.sx * u, y0 + mir.sy * v, colour);
    }
  }
}

}  // namespace raster
