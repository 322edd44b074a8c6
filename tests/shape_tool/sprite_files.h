// Sprites written as the files `vexlo-shape trace` reads (BMP through the
// raster core's writer, PNG with alpha through libpng), masks drawn as rows
// of text, and shape files read back into strokes for checking.
#pragma once

#include <png.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrum/kestrum.h"
#include "kestrum/shape_file.h"
#include "raster/bmp_write.h"
#include "raster/image.h"

namespace shape_tool_test {

inline constexpr uint32_t kSpriteInk = 0xFFC03020;  // a solid pixel's colour
inline constexpr uint32_t kBackground = 0xFFFF00FF; // the editor's mask colour: clear on the backdrop

// Rows of '#' (solid) and '.' (clear) as a mask: true for solid.
struct Mask {
  int width = 0, height = 0;
  std::vector<uint8_t> solid;
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && solid[static_cast<size_t>(y) * width + x];
  }
};

inline Mask maskOf(const std::vector<std::string>& rows) {
  Mask m;
  m.height = static_cast<int>(rows.size());
  m.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  for (const std::string& r : rows) {
    for (char c : r) m.solid.push_back(c == '#');
  }
  return m;
}

// The mask as an opaque picture: ink on the mask colour.
inline raster::Image spriteImage(const Mask& m, uint32_t ink = kSpriteInk, uint32_t background = kBackground) {
  raster::Image image;
  image.width = m.width;
  image.height = m.height;
  for (uint8_t s : m.solid) image.pixels.push_back(s ? ink : background);
  return image;
}

inline bool writeSpriteBmp(const raster::Image& image, const std::string& path) {
  return raster::writeBmp(image, path, 24);
}

// An RGBA PNG of the image's words (alpha kept).
inline bool writeSpritePng(const raster::Image& image, const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba;
  rgba.reserve(image.pixels.size() * 4);
  for (uint32_t c : image.pixels) {
    rgba.push_back(static_cast<uint8_t>(c >> 16));
    rgba.push_back(static_cast<uint8_t>(c >> 8));
    rgba.push_back(static_cast<uint8_t>(c));
    rgba.push_back(static_cast<uint8_t>(c >> 24));
  }
  return png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

// A shape file's vertices split into strokes (a pen-up vertex starts one).
struct FileStroke {
  std::vector<kestrum::Vertex> vertices;
  bool closed() const {
    return vertices.size() >= 2 && vertices.front().x == vertices.back().x && vertices.front().y == vertices.back().y;
  }
};

inline std::vector<FileStroke> strokesOfText(const std::string& text) {
  kestrum::Polygon shape;
  kestrum::READPOLYGON(text, shape);
  std::vector<FileStroke> strokes;
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    if (i == 0 || shape.vertices[i].penUp != 0) strokes.emplace_back();
    strokes.back().vertices.push_back(shape.vertices[i]);
  }
  return strokes;
}

// The pixels whose centres lie inside the strokes by the even-odd rule,
// for strokes on pixel corners offset by origin (corner (0, 0) of the
// picture at (originX, originY)).
inline Mask interiorOf(const std::vector<FileStroke>& strokes, int width, int height, double originX, double originY) {
  Mask m;
  m.width = width;
  m.height = height;
  m.solid.assign(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    const double cy = originY + y + 0.5;
    std::vector<double> crossings;
    for (const FileStroke& s : strokes) {
      for (size_t i = 1; i < s.vertices.size(); ++i) {
        const kestrum::Vertex &a = s.vertices[i - 1], &b = s.vertices[i];
        if ((a.y <= cy) != (b.y <= cy)) crossings.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
      }
    }
    for (int x = 0; x < width; ++x) {
      const double cx = originX + x + 0.5;
      int left = 0;
      for (double c : crossings) left += c < cx;
      m.solid[static_cast<size_t>(y) * width + x] = left % 2;
    }
  }
  return m;
}

inline std::string maskText(const Mask& m) {
  std::string out;
  for (int y = 0; y < m.height; ++y) {
    for (int x = 0; x < m.width; ++x) out += m.at(x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

}  // namespace shape_tool_test
