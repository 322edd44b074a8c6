// Images: rectangles of 32-bit colour words, and the one screen image.
//
// The raster core is plain C++ with no window behind it: everything here can
// be checked pixel by pixel in a test. Devices (see <device/device.h>) show the
// screen image; they never draw into it.
#pragma once

#include <cstdint>
#include <vector>

namespace raster {

// Colour words are 0xAARRGGBB: alpha in the high byte, then red, green, blue.
using Colour = uint32_t;

// Fill of every new image. Transparent image drawing skips any pixel whose
// low 24 bits equal those of the mask colour, whatever its alpha byte.
inline constexpr Colour kMaskColour = 0xFFFF00FF;
inline constexpr Colour kMaskRgb = 0x00FF00FF;

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

// Largest side that makeImage accepts: a bitmap side of 16,384 pixels (the
// BMP loader's limit, kMaxBitmapSide in <raster/bmp.h>) plus the one column
// and one row the editor's backdrop keeps beside its bitmap. Keeps a bogus
// size from asking for more than about a gigabyte.
inline constexpr int kMaxImageSide = 16384 + 1;

// width x height colour words, row-major, top row first. An image with a
// zero side holds no pixels; drawing into it draws nothing.
struct Image {
  int32_t width = 0;   // pixels per row
  int32_t height = 0;  // rows
  std::vector<Colour> pixels;  // width * height words, pixel (x, y) at y * width + x
};

// A new image of width x height pixels, every pixel the mask colour.
// A side below 1 or above kMaxImageSide gives an empty image (0 x 0), and so
// does a size whose pixels cannot be allocated: callers that take a size from
// outside tell "out of memory" from a refused size by checking the size first.
// Never throws.
Image makeImage(int width, int height) noexcept;

// The screen: a 640 x 480 image that lives as long as the process. Drawing
// procedures take a null destination to mean this image.
Image& screen();

// Fills the whole screen with opaque black (0xFF000000).
void clearScreen();

}  // namespace raster
