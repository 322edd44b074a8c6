/*
 * Unpacks an image's pixels into rows of R, G, B bytes and has libpng compress them into the
 * caller's string. encodePng owns the buffers and libpng's structs; encode makes the calls that
 * can fail part-way. The callbacks reach the target string and the error text through a shared
 * Sink, and an error jumps back into encode, which then returns false.
 */
#include "png_encode.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <new>
#include <vector>

namespace vexlo_png {
namespace {

struct Sink {
  std::string* bytes;
  char message[256];
};

void onError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  try {
    // An exception must not unwind through libpng's C frames, so running out of memory is turned
    // into a libpng error.
    sink->bytes->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    png_error(png, "not enough memory");
  }
}

void onFlush(png_structp) {}

// Nothing local changes after setjmp, so a longjmp back here loses nothing.
bool encode(png_structp png, png_infop info, Sink* sink, png_bytepp rows, int width, int height, int level) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, sink, onWrite, onFlush);
  png_set_compression_level(png, level);
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

}  // namespace

bool encodePng(const raster::Image& image, int compressionLevel, std::string& bytes, std::string& why) {
  if (image.width < 1 || image.height < 1) {
    why = "the image is empty";
    return false;
  }
  try {
    const size_t w = static_cast<size_t>(image.width);
    std::vector<png_byte> rgb(w * 3 * static_cast<size_t>(image.height));
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      const uint32_t p = image.pixels[i];
      // Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7, and the casts keep the low
      // byte: 0xFF102030 gives 0x10, 0x20, 0x30.
      rgb[i * 3 + 0] = static_cast<png_byte>(p >> 16);
      rgb[i * 3 + 1] = static_cast<png_byte>(p >> 8);
      rgb[i * 3 + 2] = static_cast<png_byte>(p);
    }
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    // Rows have no padding: in an image 4 pixels wide, row 2 starts at byte 2 * 4 * 3 = 24.
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = rgb.data() + y * w * 3;

    Sink sink{&bytes, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info == nullptr) {
      std::snprintf(sink.message, sizeof sink.message, "libpng could not start");
    } else {
      written = encode(png, info, &sink, rows.data(), image.width, image.height, compressionLevel);
    }
    // Reached after success and failure alike; libpng accepts null structs here, so a failed start
    // needs no separate path.
    png_destroy_write_struct(&png, &info);
    if (!written) why = sink.message;
    return written;
  } catch (const std::bad_alloc&) {
    why = "not enough memory";
    return false;
  }
}

}  // namespace vexlo_png
