#include "raster/image.h"

#include <algorithm>

namespace raster {

Image makeImage(int width, int height) {
  Image image;
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kMaskColour);
  return image;
}

Image& screen() {
  static Image theScreen = makeImage(kScreenWidth, kScreenHeight);
  return theScreen;
}

void clearScreen() {
  Image& s = screen();
  std::fill(s.pixels.begin(), s.pixels.end(), 0xFF000000u);
}

}  // namespace raster
