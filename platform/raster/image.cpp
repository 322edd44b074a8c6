#include "raster/image.h"

#include <algorithm>
#include <new>

namespace raster {

Image makeImage(int width, int height) noexcept {
  Image image;
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return image;
  // Within the side limit the count fits size_t, so running out of memory is
  // the only way the allocation can fail; the caller gets the empty image.
  try {
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kMaskColour);
  } catch (const std::bad_alloc&) {
    return Image{};
  }
  image.width = width;
  image.height = height;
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
