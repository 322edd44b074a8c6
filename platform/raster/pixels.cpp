// Pen, pixels, boxes, reading pixels and transparent image drawing.
#include <algorithm>

#include "raster_internal.h"

namespace raster {
namespace {

// Draws pixels, boxes and images at float coordinates, which are rounded to whole pixels and
// clipped to the destination, and reads pixels back. The drawing functions give up on a coordinate
// that is not finite before they touch an image, and a null dst stands for the screen. Boxes are
// built from the clipped horizontal and vertical runs. The pen is shared state: drawPixel, drawBox
// and fillBox move it as their first step, so it moves even when nothing gets drawn, while
// readPixel and drawImage leave it alone.
PenPosition thePen;

}  // namespace

PenPosition penPosition() { return thePen; }
void setPenPosition(float x, float y) { thePen = PenPosition{x, y}; }

namespace detail {

void horizontalRun(Image& img, int64_t x1, int64_t x2, int64_t y, Colour c) {
  if (y < 0 || y >= img.height) return;
  x1 = std::max<int64_t>(x1, 0);
  x2 = std::min<int64_t>(x2, img.width - 1);
  // A run wholly off one side ends up reversed by the clamps: 700 to 720 on a width of 640 becomes
  // 700 to 639, which std::fill must not be given.
  if (x1 > x2) return;
  Colour* row = img.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(img.width);
  // blendPixel returns an opaque source unchanged, so a plain fill gives the same pixels without
  // reading the old ones.
  if ((c >> 24) == 0xFFu) {
    std::fill(row + x1, row + x2 + 1, c);
  } else {
    for (int64_t x = x1; x <= x2; ++x) row[x] = blendPixel(row[x], c);
  }
}

void verticalRun(Image& img, int64_t x, int64_t y1, int64_t y2, Colour c) {
  if (x < 0 || x >= img.width) return;
  y1 = std::max<int64_t>(y1, 0);
  y2 = std::min<int64_t>(y2, img.height - 1);
  for (int64_t y = y1; y <= y2; ++y) storePixel(img, x, y, c);
}

}  // namespace detail

void drawPixel(Image* dst, float x, float y, Colour colour) {
  setPenPosition(x, y);
  int64_t px, py;
  if (!detail::roundCoordinate(x, px) || !detail::roundCoordinate(y, py)) return;
  detail::plotClipped(detail::destination(dst), px, py, colour);
}

namespace {

// Rounds two corners into an ordered rectangle; false when a coordinate is
// not finite.
bool cornersToRect(float x1, float y1, float x2, float y2, int64_t& left, int64_t& top,
                   int64_t& right, int64_t& bottom) {
  int64_t ax, ay, bx, by;
  if (!detail::roundCoordinate(x1, ax) || !detail::roundCoordinate(y1, ay) ||
      !detail::roundCoordinate(x2, bx) || !detail::roundCoordinate(y2, by)) {
    return false;
  }
  left = std::min(ax, bx);
  right = std::max(ax, bx);
  top = std::min(ay, by);
  bottom = std::max(ay, by);
  return true;
}

}  // namespace

void drawBox(Image* dst, float x1, float y1, float x2, float y2, Colour colour) {
  setPenPosition(x2, y2);
  int64_t left, top, right, bottom;
  if (!cornersToRect(x1, y1, x2, y2, left, top, right, bottom)) return;
  Image& img = detail::destination(dst);
  // Each pixel once: full top and bottom rows, the sides between them.
  detail::horizontalRun(img, left, right, top, colour);
  // A box one row high has top equal to bottom; a second run there would blend a translucent
  // colour twice.
  if (bottom > top) detail::horizontalRun(img, left, right, bottom, colour);
  if (bottom - top > 1) {
    detail::verticalRun(img, left, top + 1, bottom - 1, colour);
    if (right > left) detail::verticalRun(img, right, top + 1, bottom - 1, colour);
  }
}

void fillBox(Image* dst, float x1, float y1, float x2, float y2, Colour colour) {
  setPenPosition(x2, y2);
  int64_t left, top, right, bottom;
  if (!cornersToRect(x1, y1, x2, y2, left, top, right, bottom)) return;
  Image& img = detail::destination(dst);
  // Rounded coordinates can reach 2^60, so the rows are clamped before the loop rather than
  // rejected one by one inside it.
  top = std::max<int64_t>(top, 0);
  bottom = std::min<int64_t>(bottom, img.height - 1);
  for (int64_t y = top; y <= bottom; ++y) detail::horizontalRun(img, left, right, y, colour);
}

Colour readPixel(const Image* dst, float x, float y) {
  const Image& img = dst != nullptr ? *dst : screen();
  int64_t px, py;
  if (!detail::roundCoordinate(x, px) || !detail::roundCoordinate(y, py)) return 0;
  if (!detail::inside(img, px, py)) return 0;
  return img.pixels[static_cast<size_t>(py) * static_cast<size_t>(img.width) + static_cast<size_t>(px)];
}

void drawImage(Image* dst, float x, float y, const Image& src) {
  int64_t left, top;
  if (!detail::roundCoordinate(x, left) || !detail::roundCoordinate(y, top)) return;
  Image& img = detail::destination(dst);
  if (&img == &src) return;  // drawing an image into itself has no sensible meaning
  // With left = -3 the copy starts at source column 3, which lands on destination column 0.
  const int64_t x0 = std::max<int64_t>(0, -left);
  const int64_t y0 = std::max<int64_t>(0, -top);
  // With left = 630 on a width of 640, at most 10 source columns are copied.
  const int64_t x1 = std::min<int64_t>(src.width, img.width - left);
  const int64_t y1 = std::min<int64_t>(src.height, img.height - top);
  for (int64_t sy = y0; sy < y1; ++sy) {
    const Colour* from = src.pixels.data() + static_cast<size_t>(sy) * static_cast<size_t>(src.width);
    Colour* to = img.pixels.data() + static_cast<size_t>(sy + top) * static_cast<size_t>(img.width);
    for (int64_t sx = x0; sx < x1; ++sx) {
      // The mask is recognised by its RGB bits whatever its alpha. Other pixels are copied as they
      // are, not blended.
      if ((from[sx] & 0x00FFFFFFu) != kMaskRgb) to[sx + left] = from[sx];
    }
  }
}

}  // namespace raster
