// Where the 640 x 480 picture sits in the window of the window device.
//
// The picture is scaled by a whole factor and centred; the rest of the window
// is black margin. These are plain integer rules with no SDL in them, shared
// by presenting (the destination rectangle) and pointer reading (window
// pixel to screen pixel), so the two can never disagree.
#pragma once

namespace device::geometry {

// The factor a new window starts at: the largest of 1 and 2 at which the
// picture fits in the desktop's usable area, 1 if even that does not fit.
int startFactor(int usableWidth, int usableHeight);

// The picture's place in a window of this size: the largest whole factor
// (at least 1) that fits, centred. The offsets are negative when the window
// is smaller than the picture at factor 1.
struct Placement {
  int factor = 1;
  int left = 0;  // window pixel of the picture's left edge
  int top = 0;   // window pixel of the picture's top edge
};
Placement placePicture(int windowWidth, int windowHeight);

// The screen pixel under a window pixel, if that window pixel shows the
// picture (not a margin).
struct ScreenPoint {
  bool onPicture = false;
  int x = 0;
  int y = 0;
};
ScreenPoint windowToScreen(const Placement& placement, int windowX, int windowY);

// The window pixel at the centre of a screen pixel; coordinates outside the
// screen are clamped to its edge first.
struct WindowPoint {
  int x = 0;
  int y = 0;
};
WindowPoint screenToWindow(const Placement& placement, int x, int y);

}  // namespace device::geometry
