// Solid lines between rounded end points, both end pixels included.
//
// The pixels of a line are defined by a formula, not by a walk: along the
// major axis (x when |dx| >= |dy|) step i from 0 to n = |major delta| lands on
// major0 + i * sign, and the minor coordinate is minor0 + i * dminor / n
// rounded half away from zero. Because every pixel has a closed form, the
// visible steps are found first (the major axis by arithmetic, the minor one
// by binary search on a monotone function) and only those are walked.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "raster_internal.h"

namespace raster {
namespace {

using detail::Clip;
using detail::kCoordinateLimit;
using int128 = __int128;

// Lines whose end points lie beyond +-2^40 are first cut, in long double, to
// a box of +-2^39 around the origin: this keeps the step arithmetic in range,
// and the cut points are still hundreds of millions of pixels off any image.
constexpr long double kCutLimit = 549755813888.0L;  // 2^39
constexpr int64_t kExactLimit = int64_t{1} << 40;

// Liang-Barsky clip of the segment to the square [-kCutLimit, kCutLimit]^2.
bool cutToBox(long double& x1, long double& y1, long double& x2, long double& y2) {
  long double t0 = 0.0L, t1 = 1.0L;
  const long double dx = x2 - x1, dy = y2 - y1;
  const long double p[4] = {-dx, dx, -dy, dy};
  const long double q[4] = {x1 + kCutLimit, kCutLimit - x1, y1 + kCutLimit, kCutLimit - y1};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0.0L) {
      if (q[k] < 0.0L) return false;
      continue;
    }
    const long double t = q[k] / p[k];
    if (p[k] < 0.0L) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  const long double nx1 = x1 + t0 * dx, ny1 = y1 + t0 * dy;
  const long double nx2 = x1 + t1 * dx, ny2 = y1 + t1 * dy;
  x1 = nx1;
  y1 = ny1;
  x2 = nx2;
  y2 = ny2;
  return true;
}

int64_t roundLong(long double v) {
  return static_cast<int64_t>(v >= 0.0L ? std::floor(v + 0.5L) : -std::floor(-v + 0.5L));
}

// a / n rounded half away from zero, n > 0.
int128 divRoundAway(int128 a, int128 n) {
  return a >= 0 ? (2 * a + n) / (2 * n) : -((-2 * a + n) / (2 * n));
}

// Draws the pixels of the line from (x0, y0) to (x1, y1), all coordinates
// within +-kExactLimit, that lie in the clip.
void rasterLine(Image& img, const Clip& clip, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Colour colour) {
  const bool xMajor = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
  // Work in (major, minor) coordinates; the clip's extent follows the axes.
  const int64_t a0 = xMajor ? x0 : y0, a1 = xMajor ? x1 : y1;
  const int64_t b0 = xMajor ? y0 : x0, b1 = xMajor ? y1 : x1;
  const int64_t aLo = xMajor ? 0 : clip.top, aHi = xMajor ? clip.width - 1 : clip.bottom - 1;
  const int64_t bLo = xMajor ? clip.top : 0, bHi = xMajor ? clip.bottom - 1 : clip.width - 1;
  const int64_t n = std::llabs(a1 - a0);
  const int64_t aStep = a1 >= a0 ? 1 : -1;
  const int64_t db = b1 - b0;

  if (n == 0) {
    if (detail::inside(clip, x0, y0)) detail::storePixel(img, x0, y0, colour);
    return;
  }
  // Every pixel of the line lies in the box of its end points: a box off the
  // clip draws nothing, found without searching for the visible steps.
  if (std::max(x0, x1) < 0 || std::max(y0, y1) < clip.top || std::min(x0, x1) >= clip.width ||
      std::min(y0, y1) >= clip.bottom) {
    return;
  }
  const int64_t adb = std::llabs(db);
  const int64_t twoN = 2 * n;
  const int64_t bStep = db >= 0 ? 1 : -1;
  // Pointer steps along the major and the minor axis.
  const ptrdiff_t width = img.width;
  const ptrdiff_t aStride = xMajor ? aStep : aStep * width;
  const ptrdiff_t bStride = xMajor ? bStep * width : bStep;
  // Walks steps i = first..last, the minor offset of step first being q with
  // remainder r (see below).
  auto walk = [&](int64_t first, int64_t last, int64_t q, int64_t r) {
    const int64_t a = a0 + aStep * first, b = b0 + bStep * q;
    Colour* p = img.pixels.data() + (xMajor ? b * width + a : a * width + b);
    const int64_t twoAdb = 2 * adb;
    if ((colour >> 24) == 0xFFu) {
      for (int64_t i = first; i <= last; ++i) {
        *p = colour;
        p += aStride;
        r += twoAdb;
        if (r >= twoN) { r -= twoN; p += bStride; }
      }
    } else {
      for (int64_t i = first; i <= last; ++i) {
        *p = detail::blendPixel(*p, colour);
        p += aStride;
        r += twoAdb;
        if (r >= twoN) { r -= twoN; p += bStride; }
      }
    }
  };
  // Both ends in the clip: every step is visible and the walk starts at
  // offset 0 with remainder n.
  if (detail::inside(clip, x0, y0) && detail::inside(clip, x1, y1)) {
    walk(0, n, 0, n);
    return;
  }
  auto minorAt = [&](int64_t i) -> int64_t {
    return b0 + static_cast<int64_t>(divRoundAway(static_cast<int128>(i) * db, n));
  };

  // Steps whose major coordinate lies in the clip.
  int64_t first = aStep > 0 ? aLo - a0 : a0 - aHi;
  int64_t last = aStep > 0 ? aHi - a0 : a0 - aLo;
  first = std::max<int64_t>(first, 0);
  last = std::min<int64_t>(last, n);
  if (first > last) return;

  // The minor coordinate is monotone in i: narrow [first, last] to the steps
  // where it lies in [bLo, bHi].
  const bool rising = db >= 0;
  auto belowImage = [&](int64_t i) { return minorAt(i) < bLo; };
  auto aboveImage = [&](int64_t i) { return minorAt(i) > bHi; };
  // First step that is no longer outside on the entering side.
  auto firstNot = [&](auto&& outside, int64_t lo, int64_t hi) {  // outside is true..., then false
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (outside(mid)) lo = mid + 1; else hi = mid;
    }
    return lo;
  };
  // Last step that is not yet outside on the leaving side.
  auto lastNot = [&](auto&& outside, int64_t lo, int64_t hi) {  // outside is false..., then true
    while (lo < hi) {
      const int64_t mid = hi - (hi - lo) / 2;
      if (outside(mid)) hi = mid - 1; else lo = mid;
    }
    return lo;
  };
  if (rising) {
    first = firstNot(belowImage, first, last);
    if (belowImage(first)) return;
    last = lastNot(aboveImage, first, last);
    if (aboveImage(last)) return;
  } else {
    first = firstNot(aboveImage, first, last);
    if (aboveImage(first)) return;
    last = lastNot(belowImage, first, last);
    if (belowImage(last)) return;
  }

  // Incremental walk of the visible steps: the minor offset of step i is
  // floor((2 i |db| + n) / 2n) with the sign of db.
  const int128 start = static_cast<int128>(2) * first * adb + n;
  walk(first, last, static_cast<int64_t>(start / twoN), static_cast<int64_t>(start % twoN));
}

// The line between two points as drawLine draws it, the pen left alone.
void lineBetween(Image& img, const Clip& clip, float x1, float y1, float x2, float y2, Colour colour) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  int64_t ax, ay, bx, by;
  detail::roundCoordinate(x1, ax);
  detail::roundCoordinate(y1, ay);
  detail::roundCoordinate(x2, bx);
  detail::roundCoordinate(y2, by);
  if (std::llabs(ax) > kExactLimit || std::llabs(ay) > kExactLimit || std::llabs(bx) > kExactLimit ||
      std::llabs(by) > kExactLimit) {
    long double lx1 = x1, ly1 = y1, lx2 = x2, ly2 = y2;
    if (!cutToBox(lx1, ly1, lx2, ly2)) return;
    ax = roundLong(lx1);
    ay = roundLong(ly1);
    bx = roundLong(lx2);
    by = roundLong(ly2);
  }
  static_assert(kExactLimit < kCoordinateLimit);
  rasterLine(img, clip, ax, ay, bx, by, colour);
}

// A point rounded once for every primitive that uses it.
struct RoundedPoint {
  int64_t x = 0, y = 0;
  bool finite = false;  // both coordinates are numbers
  bool inClip = false;  // and the pixel lies in the clip
};

RoundedPoint roundPoint(const Clip& clip, float x, float y) {
  RoundedPoint p;
  p.finite = detail::roundCoordinate(x, p.x) && detail::roundCoordinate(y, p.y);
  p.inClip = p.finite && detail::inside(clip, p.x, p.y);
  return p;
}

bool exact(const RoundedPoint& p) { return std::llabs(p.x) <= kExactLimit && std::llabs(p.y) <= kExactLimit; }

// The stroke list from the pen: pixels that start strokes, lines that end at
// the other points, each drawn only where it lies in the clip.
void strokesIn(Image& img, const Clip& clip, PenPosition& pen, const StrokePoint* points, int32_t count) {
  RoundedPoint from = roundPoint(clip, pen.x, pen.y);
  for (int32_t i = 0; i < count; ++i) {
    const StrokePoint& p = points[i];
    const RoundedPoint to = roundPoint(clip, p.x, p.y);
    if (p.startsStroke != 0) {
      if (to.inClip) detail::storePixel(img, to.x, to.y, p.colour);
    } else if (from.inClip && to.inClip && static_cast<uint64_t>(to.x - from.x + 1) <= 2 &&
               static_cast<uint64_t>(to.y - from.y + 1) <= 2) {
      // A line of at most one step in the clip is its two end pixels, or one
      // when they are the same: the common case in a dense outline.
      detail::storePixel(img, from.x, from.y, p.colour);
      if (to.x != from.x || to.y != from.y) detail::storePixel(img, to.x, to.y, p.colour);
    } else if (from.finite && to.finite && exact(from) && exact(to)) {
      // Both ends beyond one edge of the clip: nothing to draw, found here
      // without a call (most of a zoomed-in outline is off the image).
      const bool offClip = (from.x < 0 && to.x < 0) || (from.y < clip.top && to.y < clip.top) ||
                           (from.x >= clip.width && to.x >= clip.width) ||
                           (from.y >= clip.bottom && to.y >= clip.bottom);
      if (!offClip) rasterLine(img, clip, from.x, from.y, to.x, to.y, p.colour);
    } else {
      lineBetween(img, clip, pen.x, pen.y, p.x, p.y, p.colour);
    }
    pen = PenPosition{p.x, p.y};
    from = to;
  }
}

}  // namespace

void drawLine(Image* dst, float x1, float y1, float x2, float y2, Colour colour) {
  setPenPosition(x2, y2);
  Image& img = detail::destination(dst);
  lineBetween(img, detail::wholeImage(img), x1, y1, x2, y2, colour);
}

void drawStrokes(Image* dst, const StrokePoint* points, int32_t count) {
  if (count <= 0) return;
  Image& img = detail::destination(dst);
  PenPosition pen = penPosition();
  strokesIn(img, detail::wholeImage(img), pen, points, count);
  setPenPosition(pen.x, pen.y);
}

void drawStrokesInRows(Image* dst, RowBand rows, PenPosition& pen, const StrokePoint* points, int32_t count) {
  if (count <= 0) return;
  Image& img = detail::destination(dst);
  strokesIn(img, detail::bandClip(img, rows), pen, points, count);
}

void drawLineTo(Image* dst, float x, float y, Colour colour) {
  const PenPosition from = penPosition();
  drawLine(dst, from.x, from.y, x, y, colour);
}

}  // namespace raster
