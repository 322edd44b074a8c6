#include "sprite_image.h"

#include <png.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "raster/bmp.h"
#include "shape_input.h"
#include "tool_error.h"

namespace vexlo_shape {
namespace {

bool startsWith(const std::string& bytes, const char* prefix, size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), prefix, length) == 0;
}

raster::Image readBmp(const std::string& name, const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  raster::BmpHeader header;
  // The header check refuses sizes the file cannot hold before anything is
  // allocated for them.
  if (!raster::checkBmpHeader(data, bytes.size(), bytes.size(), &header))
    throw ToolError(name, "not a readable BMP picture", kExitFileError);
  const int height = header.height < 0 ? -header.height : header.height;
  raster::Image image = raster::makeImage(header.width, height);
  if (image.width != header.width) throw ToolError(name, "not enough memory for the picture", kExitFileError);
  switch (raster::loadBmpBytesInto(image, data, bytes.size())) {
    case raster::kBmpLoaded: return image;
    case raster::kBmpNoMemory: throw ToolError(name, "not enough memory for the picture", kExitFileError);
    default: throw ToolError(name, "not a readable BMP picture", kExitFileError);
  }
}

raster::Image readPng(const std::string& name, const std::string& bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    throw ToolError(name, std::string("not a readable PNG picture: ") + png.message, kExitFileError);
  if (png.width < 1 || png.height < 1 || png.width > kMaxSpriteSide || png.height > kMaxSpriteSide) {
    png_image_free(&png);
    throw ToolError(name, "the picture is " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                              "; sides of 1 to " + std::to_string(kMaxSpriteSide) + " are read",
                    kExitFileError);
  }
  raster::Image image;
  try {
    image.pixels.resize(size_t{png.width} * png.height);
  } catch (const std::bad_alloc&) {
    png_image_free(&png);
    throw ToolError(name, "not enough memory for the picture", kExitFileError);
  }
  image.width = static_cast<int32_t>(png.width);
  image.height = static_cast<int32_t>(png.height);
  // Bytes B, G, R, A are the word 0xAARRGGBB on a little-endian machine;
  // elsewhere the words are put together from R, G, B, A.
  const bool little = std::endian::native == std::endian::little;
  png.format = little ? PNG_FORMAT_BGRA : PNG_FORMAT_RGBA;
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    const std::string why = png.message;
    png_image_free(&png);
    throw ToolError(name, "not a readable PNG picture: " + why, kExitFileError);
  }
  if (!little) {
    for (uint32_t& word : image.pixels) {
      const auto* b = reinterpret_cast<const uint8_t*>(&word);
      word = uint32_t{b[3]} << 24 | uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
    }
  }
  return image;
}

}  // namespace

Sprite readSprite(const std::string& name) {
  const std::string bytes = readInput(name);
  Sprite sprite;
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) {
    sprite.image = readPng(name, bytes);
    sprite.png = true;
  } else if (startsWith(bytes, "BM", 2)) {
    sprite.image = readBmp(name, bytes);
  } else {
    throw ToolError(name, bytes.empty() ? "empty file; expected a PNG or BMP picture"
                                        : "not a PNG or BMP picture",
                    kExitFileError);
  }
  return sprite;
}

void applyBackdropTransparency(Sprite& sprite) {
  if (!sprite.png) return;
  for (raster::Colour& c : sprite.image.pixels) {
    if ((c >> 24) < 128) c = raster::kMaskColour;
  }
}

}  // namespace vexlo_shape
