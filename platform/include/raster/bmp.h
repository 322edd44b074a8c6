// Reading BMP files into images, decoded by SDL2.
#pragma once

#include <string>

#include "raster/image.h"

namespace raster {

enum BmpLoadResult : int {
  kBmpLoaded = 0,
  kBmpCannotOpen = 2,   // the file cannot be opened
  kBmpNotReadable = 3,  // the file is no readable bitmap
};

// Loads a BMP file into an existing image: the bitmap's top-left corner lands
// on the image's top-left pixel, and at most the image's size is copied; the
// image keeps its size and the pixels the bitmap does not reach. Files without
// alpha give opaque pixels. Any failure leaves the image untouched.
// Returns kBmpLoaded, kBmpCannotOpen or kBmpNotReadable.
int loadBmpInto(Image& image, const std::string& path);

}  // namespace raster
