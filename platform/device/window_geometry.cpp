#include "window_geometry.h"

#include <algorithm>

#include "raster/image.h"

namespace device::geometry {
namespace {

constexpr int kWidth = raster::kScreenWidth;
constexpr int kHeight = raster::kScreenHeight;

// Rounds towards minus infinity, so a window smaller than the picture still
// centres it the same way on both sides.
int floorHalf(int value) { return value >= 0 ? value / 2 : -((1 - value) / 2); }

}  // namespace

int startFactor(int usableWidth, int usableHeight) {
  for (int factor = 2; factor > 1; --factor) {
    if (kWidth * factor <= usableWidth && kHeight * factor <= usableHeight) return factor;
  }
  return 1;
}

Placement placePicture(int windowWidth, int windowHeight) {
  Placement placement;
  placement.factor = std::max(1, std::min(windowWidth / kWidth, windowHeight / kHeight));
  placement.left = floorHalf(windowWidth - kWidth * placement.factor);
  placement.top = floorHalf(windowHeight - kHeight * placement.factor);
  return placement;
}

ScreenPoint windowToScreen(const Placement& placement, int windowX, int windowY) {
  ScreenPoint point;
  const int dx = windowX - placement.left;
  const int dy = windowY - placement.top;
  if (dx < 0 || dy < 0) return point;
  // Both differences are non-negative here, so division rounds down.
  const int x = dx / placement.factor;
  const int y = dy / placement.factor;
  if (x >= kWidth || y >= kHeight) return point;
  point.onPicture = true;
  point.x = x;
  point.y = y;
  return point;
}

WindowPoint screenToWindow(const Placement& placement, int x, int y) {
  x = std::clamp(x, 0, kWidth - 1);
  y = std::clamp(y, 0, kHeight - 1);
  const int half = placement.factor / 2;
  return {placement.left + x * placement.factor + half, placement.top + y * placement.factor + half};
}

}  // namespace device::geometry
