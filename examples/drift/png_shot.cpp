/*
 * Packs the picture's pixels into three bytes each, dropping alpha, and hands them to libpng's
 * simplified write call.
 */
#include "png_shot.h"

#include <png.h>

#include <cstdint>
#include <vector>

namespace drift {

bool writePng(const raster::Image& picture, const std::string& fileName, std::string& error) {
  // Colour words are 0xAARRGGBB; the file gets red, green, blue bytes.
  std::vector<uint8_t> rgb;
  rgb.reserve(picture.pixels.size() * 3);
  for (const raster::Colour c : picture.pixels) {
    rgb.push_back(static_cast<uint8_t>(c >> 16));
    rgb.push_back(static_cast<uint8_t>(c >> 8));
    rgb.push_back(static_cast<uint8_t>(c));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  // The row stride of 0 tells libpng that rows are tightly packed, width * 3 bytes each, which is
  // how the loop filled rgb.
  if (!png_image_write_to_file(&image, fileName.c_str(), 0, rgb.data(), 0, nullptr)) {
    error = fileName + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace drift
