// Round circles, full turn, each pixel once.
//
// The circle of whole radius r around a whole centre is defined by its first
// octant: for x = 0, 1, ... while x <= h(x), the pixel (x, h(x)) with
// h(x) = the whole number nearest to sqrt(r^2 - x^2), i.e. the y with
// (y - 1/2)^2 <= r^2 - x^2 < (y + 1/2)^2. The other seven octants are its
// mirror images. h is monotone, so each mirror image's visible part is a run
// of x found by binary search, and a huge circle costs only its visible part.
#include <algorithm>
#include <bit>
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

// Hands visit(dx, dy) each pixel offset of the circle of radius r > 0 around
// a whole centre, each once: the octant walked incrementally in 64-bit
// arithmetic, h only ever falling, under every mirror except those that
// repeat a pixel on an axis or a diagonal.
template <typename Visit>
void forEachCircleOffset(int64_t r, Visit visit) {
  int64_t h = r;
  for (int64_t x = 0;; ++x) {
    const int64_t fourT = 4 * (r * r - x * x);
    while (h > 0 && (2 * h - 1) * (2 * h - 1) > fourT) --h;
    if (x > h) break;
    for (int m = 0; m < 8; ++m) {
      if (x == 0 && !kUseOnAxis[m]) continue;
      if (x == h && !kUseOnDiagonal[m]) continue;
      const Mirror mir = kMirrors[m];
      const int64_t u = mir.swapped ? h : x;
      const int64_t v = mir.swapped ? x : h;
      visit(mir.sx * u, mir.sy * v);
    }
  }
}

// The common case, a circle wholly on the image (every vertex marker, say).
void drawWholeCircle(Image& img, int64_t x0, int64_t y0, int64_t r, Colour colour) {
  forEachCircleOffset(r, [&](int64_t dx, int64_t dy) { detail::storePixel(img, x0 + dx, y0 + dy, colour); });
}

// The circle of rounded radius r > 0 around the rounded centre (x0, y0) with
// its bounding square touching the clip but not wholly in it.
void drawClippedCircle(Image& img, const detail::Clip& clip, int64_t x0, int64_t y0, int64_t r, Colour colour) {
  const Octant oct{r};
  // Last x of the first octant: x - h(x) grows with x.
  const int64_t xEnd = firstTrue(0, r, [&](int64_t x) { return x > oct.h(x); }) - 1;

  for (int m = 0; m < 8; ++m) {
    const Mirror mir = kMirrors[m];
    // Coordinates of step x under this mirror; u(x) = x grows, h(x) shrinks.
    auto px = [&](int64_t x) { return x0 + mir.sx * (mir.swapped ? oct.h(x) : x); };
    auto py = [&](int64_t x) { return y0 + mir.sy * (mir.swapped ? x : oct.h(x)); };
    // Each of px, py is monotone in x, so "in the clip" is one run of x for
    // each axis; the visible steps are their intersection.
    auto runOf = [&](auto&& coord, int64_t minV, int64_t maxV, int64_t& lo, int64_t& hi) {
      const bool increasing = coord(xEnd) >= coord(0);
      if (increasing) {
        lo = std::max(lo, firstTrue(0, xEnd, [&](int64_t x) { return coord(x) >= minV; }));
        hi = std::min(hi, firstTrue(0, xEnd, [&](int64_t x) { return coord(x) > maxV; }) - 1);
      } else {
        lo = std::max(lo, firstTrue(0, xEnd, [&](int64_t x) { return coord(x) <= maxV; }));
        hi = std::min(hi, firstTrue(0, xEnd, [&](int64_t x) { return coord(x) < minV; }) - 1);
      }
    };
    int64_t lo = 0, hi = xEnd;
    runOf(px, 0, clip.width - 1, lo, hi);
    runOf(py, clip.top, clip.bottom - 1, lo, hi);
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

// The circle of rounded radius 0 <= r <= kMaxRadius around the rounded centre
// (x0, y0), drawn where it lies in the clip.
void circleIn(Image& img, const detail::Clip& clip, int64_t x0, int64_t y0, int64_t r, Colour colour) {
  if (r == 0) {
    if (detail::inside(clip, x0, y0)) detail::storePixel(img, x0, y0, colour);
    return;
  }
  // Nothing to do when the bounding square misses the clip.
  if (x0 + r < 0 || y0 + r < clip.top || x0 - r >= clip.width || y0 - r >= clip.bottom) return;
  if (x0 - r >= 0 && y0 - r >= clip.top && x0 + r < clip.width && y0 + r < clip.bottom) {
    drawWholeCircle(img, x0, y0, r, colour);
    return;
  }
  drawClippedCircle(img, clip, x0, y0, r, colour);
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
  circleIn(img, detail::wholeImage(img), x0, y0, r, colour);
}

CircleBatch::CircleBatch(Image* dst, float radius, Colour colour, int64_t expectedCircles)
    : CircleBatch(dst, RowBand{0, detail::destination(dst).height}, radius, colour, expectedCircles) {
  movesPen_ = true;
}

CircleBatch::CircleBatch(Image* dst, RowBand rows, float radius, Colour colour, int64_t expectedCircles)
    : img_(detail::destination(dst)), colour_(colour) {
  const detail::Clip clip = detail::bandClip(img_, rows);
  top_ = clip.top;
  bottom_ = clip.bottom;
  int64_t r;
  if (!detail::roundCoordinate(radius, r) || r < 0 || r > kMaxRadius) return;
  r_ = r;
  if (r == 0 || r > kMaxPatternRadius) return;
  const ptrdiff_t width = img_.width;
  forEachCircleOffset(r, [&](int64_t dx, int64_t dy) {
    pattern_[patternSize_++] = static_cast<ptrdiff_t>(dy) * width + static_cast<ptrdiff_t>(dx);
  });
  // Remembering the centres costs a bit for each centre from which a circle
  // can touch the band; it pays only when many circles are expected.
  if ((colour >> 24) != 0xFFu) return;
  const int64_t seenWidth = img_.width + 2 * r, seenHeight = (bottom_ - top_) + 2 * r;
  const int64_t bits = seenWidth * seenHeight;
  if (bits > 8 * expectedCircles) return;
  seen_.reset(new (std::nothrow) uint64_t[static_cast<size_t>((bits + 63) / 64)]());
  if (seen_) seenWidth_ = seenWidth;
}

CircleBatch::~CircleBatch() = default;

void CircleBatch::draw(float cx, float cy) {
  const float xy[2] = {cx, cy};
  draw(xy, 1);
}

void CircleBatch::draw(const float* xy, int32_t count) {
  if (count <= 0) return;
  if (movesPen_) setPenPosition(xy[2 * count - 2], xy[2 * count - 1]);
  if (r_ < 0) return;
  for (int32_t i = 0; i < count; ++i) {
    int64_t x0, y0;
    if (!detail::roundCoordinate(xy[2 * i], x0) || !detail::roundCoordinate(xy[2 * i + 1], y0)) continue;
    drawRounded(x0, y0);
  }
}

void CircleBatch::draw(const CentreMap& centres) {
  if (r_ < 0 || !centres.ok()) return;
  for (size_t w = 0; w < centres.words_; ++w) {
    for (uint64_t word = centres.bits_[w]; word != 0; word &= word - 1) {
      const int64_t bit = static_cast<int64_t>(w * 64) + std::countr_zero(word);
      drawRounded(bit % centres.mapWidth_ - centres.r_, bit / centres.mapWidth_ - centres.r_);
    }
  }
}

void CircleBatch::drawRounded(int64_t x0, int64_t y0) {
  const int64_t r = r_, width = img_.width, top = top_, bottom = bottom_;
  if (x0 + r < 0 || y0 + r < top || x0 - r >= width || y0 - r >= bottom) return;
  if (seen_) {
    const int64_t bit = (y0 - top + r) * seenWidth_ + (x0 + r);
    uint64_t& word = seen_[static_cast<size_t>(bit >> 6)];
    const uint64_t mask = uint64_t{1} << (bit & 63);
    if ((word & mask) != 0) return;
    word |= mask;
  }
  if (patternSize_ > 0 && x0 - r >= 0 && y0 - r >= top && x0 + r < width && y0 + r < bottom) {
    Colour* centre = img_.pixels.data() + (static_cast<ptrdiff_t>(y0) * width + static_cast<ptrdiff_t>(x0));
    if ((colour_ >> 24) == 0xFFu) {
      for (int k = 0; k < patternSize_; ++k) centre[pattern_[k]] = colour_;
    } else {
      for (int k = 0; k < patternSize_; ++k) centre[pattern_[k]] = detail::blendPixel(centre[pattern_[k]], colour_);
    }
    return;
  }
  circleIn(img_, detail::Clip{width, top, bottom}, x0, y0, r, colour_);
}

CentreMap::CentreMap(const Image* dst, float radius) {
  const Image& img = dst != nullptr ? *dst : screen();
  int64_t r;
  if (!detail::roundCoordinate(radius, r) || r < 0 || r > 64) return;
  width_ = img.width;
  height_ = img.height;
  r_ = r;
  mapWidth_ = width_ + 2 * r;
  words_ = static_cast<size_t>((mapWidth_ * (height_ + 2 * r) + 63) / 64);
  bits_.reset(new (std::nothrow) uint64_t[words_]());
}

CentreMap::~CentreMap() = default;

void CentreMap::mark(const float* xy, int32_t count) {
  if (!ok()) return;
  const int64_t r = r_;
  for (int32_t i = 0; i < count; ++i) {
    int64_t x0, y0;
    if (!detail::roundCoordinate(xy[2 * i], x0) || !detail::roundCoordinate(xy[2 * i + 1], y0)) continue;
    if (x0 + r < 0 || y0 + r < 0 || x0 - r >= width_ || y0 - r >= height_) continue;
    const int64_t bit = (y0 + r) * mapWidth_ + (x0 + r);
    bits_[static_cast<size_t>(bit >> 6)] |= uint64_t{1} << (bit & 63);
  }
}

void CentreMap::merge(const CentreMap& other) {
  if (!ok() || !other.ok() || other.words_ != words_) return;
  for (size_t w = 0; w < words_; ++w) bits_[w] |= other.bits_[w];
}

}  // namespace raster
