// Reading a PNG back into colour words (0xFFRRGGBB) for pixel comparisons,
// through libpng's simplified reader.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace shape_tool_test {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // opaque 0xFFRRGGBB, row-major
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Empty (0 x 0) when the file is no readable PNG. Transparent pixels are
// composed over black.
inline Picture readPng(const std::string& path) {
  Picture pic;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return pic;
  }
  pic.width = static_cast<int>(image.width);
  pic.height = static_cast<int>(image.height);
  pic.pixels.resize(static_cast<size_t>(pic.width) * pic.height);
  for (size_t i = 0; i < pic.pixels.size(); ++i) {
    const uint32_t a = rgba[i * 4 + 3];
    auto over = [a](uint32_t c) { return c * a / 255; };
    pic.pixels[i] = 0xFF000000u | over(rgba[i * 4]) << 16 | over(rgba[i * 4 + 1]) << 8 | over(rgba[i * 4 + 2]);
  }
  return pic;
}

}  // namespace shape_tool_test
