/*
 * Reads a whole picture into memory, picks a decoder by its leading bytes and returns it as 32-bit
 * colour words. BMP files take one path; PNG files go either through the backdrop loader or
 * through libpng directly, which keeps their alpha. On each path a header check runs before pixel
 * memory is requested, so a damaged file cannot ask for an absurd allocation. Failures are thrown
 * as ToolError with the picture's name.
 */
#include "sprite_image.h"

#include <png.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "raster/bmp.h"
#include "raster/png.h"
#include "shape_input.h"
#include "tool_error.h"

namespace vexlo_shape {
namespace {

// The size test comes first so that memcmp never reads past the end of a short file.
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
  // A BMP may declare a negative height, which means its rows run from top to bottom; the image
  // needs the plain number of rows.
  const int height = header.height < 0 ? -header.height : header.height;
  raster::Image image = raster::makeImage(header.width, height);
  // makeImage reports a failed allocation by returning an empty image instead of throwing, so a
  // width that differs from the request means out of memory.
  if (image.width != header.width) throw ToolError(name, "not enough memory for the picture", kExitFileError);
  switch (raster::loadBmpBytesInto(image, data, bytes.size())) {
    case raster::kBmpLoaded: return image;
    case raster::kBmpNoMemory: throw ToolError(name, "not enough memory for the picture", kExitFileError);
    default: throw ToolError(name, "not a readable BMP picture", kExitFileError);
  }
}

std::string sizeText(uint32_t width, uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// The picture with its own alpha, through libpng's simplified reader, after
// the editor's check has made sure the file can hold what it declares.
raster::Image readPngWithAlpha(const std::string& name, const std::string& bytes) {
  png_image png{};
  // libpng requires the version to be set, and the rest of the structure zeroed, before the first
  // call.
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    throw ToolError(name, std::string("not a readable PNG picture: ") + png.message, kExitFileError);
  raster::Image image;
  try {
    // The cast makes the product a size_t; the pixel buffer is allocated before libpng decodes
    // into it.
    image.pixels.resize(size_t{png.width} * png.height);
  } catch (const std::bad_alloc&) {
    // png_image is a plain C structure without a destructor, so what libpng holds for it must be
    // released before the exception leaves.
    png_image_free(&png);
    throw ToolError(name, "not enough memory for the picture", kExitFileError);
  }
  image.width = static_cast<int32_t>(png.width);
  image.height = static_cast<int32_t>(png.height);
  // Bytes B, G, R, A are the word 0xAARRGGBB on a little-endian machine;
  // elsewhere the words are put together from R, G, B, A.
  const bool little = std::endian::native == std::endian::little;
  png.format = little ? PNG_FORMAT_BGRA : PNG_FORMAT_RGBA;
  // A row stride of 0 tells libpng that the rows are packed without gaps, which matches the width
  // x height buffer. No background colour is needed because the output format keeps the alpha.
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    // Copied out first, so the message does not depend on what the structure holds after the free.
    const std::string why = png.message;
    png_image_free(&png);
    throw ToolError(name, "not a readable PNG picture: " + why, kExitFileError);
  }
  if (!little) {
    for (uint32_t& word : image.pixels) {
      const auto* b = reinterpret_cast<const uint8_t*>(&word);
      // The right side is worked out in full before word is overwritten, although b points into
      // it. Bytes 11 22 33 FF (R, G, B, A) become 0xFF112233.
      word = uint32_t{b[3]} << 24 | uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
    }
  }
  return image;
}

raster::Image readPng(const std::string& name, const std::string& bytes, bool backdropView) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  raster::PngHeader header;
  if (!raster::checkPngBytes(data, bytes.size(), &header)) {
    // The header is looked at even though the check failed, so that a picture with too long a side
    // gets a message giving its size instead of being called unreadable.
    if (header.width > kMaxSpriteSide || header.height > kMaxSpriteSide)
      throw ToolError(name, "the picture is " + sizeText(header.width, header.height) + "; sides of 1 to " +
                                std::to_string(kMaxSpriteSide) + " are read",
                      kExitFileError);
    throw ToolError(name, "not a readable PNG picture", kExitFileError);
  }
  // The backdrop loader would turn low alpha into the mask colour, so a caller that applies its
  // own threshold has to branch off before it.
  if (!backdropView) return readPngWithAlpha(name, bytes);
  raster::Image image = raster::makeImage(static_cast<int>(header.width), static_cast<int>(header.height));
  if (image.width != static_cast<int32_t>(header.width))
    throw ToolError(name, "not enough memory for the picture", kExitFileError);
  switch (raster::loadPngBytesInto(image, data, bytes.size())) {
    case raster::kPngLoaded: return image;
    case raster::kPngNoMemory: throw ToolError(name, "not enough memory for the picture", kExitFileError);
    default: throw ToolError(name, "not a readable PNG picture", kExitFileError);
  }
}

}  // namespace

raster::Image readSprite(const std::string& name, bool backdropView) {
  const std::string bytes = readInput(name);
  // The kind is decided by content, not by the name's ending, which also makes it work for
  // standard input. The eight bytes are the standard PNG signature.
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return readPng(name, bytes, backdropView);
  if (startsWith(bytes, "BM", 2)) return readBmp(name, bytes);
  throw ToolError(name, bytes.empty() ? "empty file; expected a PNG or BMP picture" : "not a PNG or BMP picture",
                  kExitFileError);
}

}  // namespace vexlo_shape
