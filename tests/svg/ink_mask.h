// Ink masks of rendered pictures, shared by the SVG tests that compare an
// imported outline with rsvg-convert's drawing of the same file.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace svg_test {

// Which pixels of a picture hold ink.
struct Mask {
  int width = 0, height = 0;
  std::vector<uint8_t> on;
  bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && on[y * width + x]; }
};

// The pixels of a PNG file whose alpha is at least threshold; an empty mask
// when the file cannot be read.
inline Mask readPngAlpha(const std::string& path, int threshold) {
  Mask m;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return m;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return m;
  m.width = image.width;
  m.height = image.height;
  m.on.resize(m.width * m.height);
  for (int i = 0; i < m.width * m.height; ++i) m.on[i] = pixels[4 * i + 3] >= threshold;
  return m;
}

// Whether the mask has ink within radius pixels (a square) of (x, y).
inline bool near(const Mask& m, int x, int y, int radius) {
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (m.at(x + dx, y + dy)) return true;
  return false;
}

}  // namespace svg_test
