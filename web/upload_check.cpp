// The page's check of an uploaded file, inside the editor's WebAssembly: the
// file is stored only when the editor could use it, judged by the editor's
// own code. A shape file by Kestrum's shape file check (what F3 reads), a
// BMP or PNG picture by the backdrop's header checks and the decoders behind
// them (what F7 reads). page.js copies the bytes into a buffer from vexlo_upload_buffer,
// calls vexlo_check_upload and releases the buffer.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kestrum/shape_file.h"
#include "raster/bmp.h"
#include "raster/image.h"
#include "raster/png.h"

namespace {

uint32_t le16(const uint8_t* b) { return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8; }
uint32_t le32(const uint8_t* b) { return le16(b) | le16(b + 2) << 16; }

// Why the headers fail raster::checkBmpHeader, in the user's words. The
// verdict is the check's; this only names the first rule the headers break,
// in the order the check applies them.
std::string bitmapHeaderProblem(const uint8_t* bytes, size_t size) {
  if (size < 18) return "it is too short to hold a BMP picture's headers";
  const uint32_t infoSize = le32(bytes + 14);
  if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 64 && infoSize != 108 &&
      infoSize != 124) {
    return "its info header size (" + std::to_string(infoSize) + " bytes) is none that BMP pictures use";
  }
  if (size < 14 + (infoSize < 40 ? infoSize : 40)) return "it ends inside its headers";
  raster::BmpHeader h;
  raster::checkBmpHeader(bytes, size < raster::kBmpHeaderBytes ? size : raster::kBmpHeaderBytes, size, &h);
  const int64_t height = h.height < 0 ? -static_cast<int64_t>(h.height) : h.height;
  if (h.width < 1 || h.width > raster::kMaxBitmapSide || height < 1 || height > raster::kMaxBitmapSide) {
    return "its size (" + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels) is outside 1 to " +
           std::to_string(raster::kMaxBitmapSide) + " pixels a side";
  }
  const int bits = h.bitsPerPixel;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return "it has " + std::to_string(bits) + " bits a pixel, which the editor does not read";
  }
  if (h.compression > 3) return "it is compressed in a way the editor does not read";
  return "its headers promise more pixels, or another layout, than the file holds";
}

// Why a PNG picture fails raster::checkPngBytes, in the user's words.
std::string pngHeaderProblem(const uint8_t* bytes, size_t size) {
  raster::PngHeader h;
  raster::checkPngBytes(bytes, size, &h);
  if (h.width == 0 && h.height == 0) return "its header (IHDR) is missing or cut short";
  if (h.width < 1 || h.width > static_cast<uint32_t>(raster::kMaxBitmapSide) || h.height < 1 ||
      h.height > static_cast<uint32_t>(raster::kMaxBitmapSide)) {
    return "its size (" + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels) is outside 1 to " +
           std::to_string(raster::kMaxBitmapSide) + " pixels a side";
  }
  if (h.imageDataBytes == 0) return "its header is damaged or it holds no pixel data";
  if (raster::pngFilteredBytes(h) > raster::kInflateBytesPerByte * h.imageDataBytes) {
    return "it holds too little pixel data for its size (" + std::to_string(h.width) + " x " +
           std::to_string(h.height) + " pixels)";
  }
  return "its header is damaged";
}

// A picture as F7 loads it: the header checked, then every pixel decoded
// (into a one-pixel image: only the verdict counts here).
std::string pictureVerdict(const uint8_t* bytes, size_t size, bool png) {
  const char* kind = png ? "a PNG picture" : "a BMP picture";
  if (png && !raster::checkPngBytes(bytes, size)) {
    return std::string("it starts as a PNG picture, but ") + pngHeaderProblem(bytes, size);
  }
  if (!png) {
    const size_t available = size < raster::kBmpHeaderBytes ? size : raster::kBmpHeaderBytes;
    if (!raster::checkBmpHeader(bytes, available, size)) {
      return "it starts as a BMP picture, but " + bitmapHeaderProblem(bytes, size);
    }
  }
  raster::Image probe = raster::makeImage(1, 1);
  const int result = probe.width == 0 ? raster::kBmpNoMemory
                     : png            ? raster::loadPngBytesInto(probe, bytes, size)
                                      : raster::loadBmpBytesInto(probe, bytes, size);
  switch (result) {
    case raster::kBmpLoaded: return "bitmap";
    case raster::kBmpNoMemory: return "there is not enough memory to read its pixels";
    default: return std::string("it starts as ") + kind + ", but its pixel data cannot be read";
  }
}

}  // namespace

extern "C" {

// A buffer for the bytes of an upload; 0 when memory runs out.
EMSCRIPTEN_KEEPALIVE uint8_t* vexlo_upload_buffer(size_t size) {
  return static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
}

EMSCRIPTEN_KEEPALIVE void vexlo_upload_release(uint8_t* buffer) { std::free(buffer); }

// "shape", or "bitmap" for a BMP or PNG picture, for a file the editor reads
// as such; otherwise why it cannot use it. The text lasts until the next call.
EMSCRIPTEN_KEEPALIVE const char* vexlo_check_upload(const uint8_t* bytes, size_t size) {
  static std::string verdict;
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const kestrum::ShapeTextCheck shape = kestrum::CHECKSHAPETEXT(text);
  if (shape.valid) {
    verdict = "shape";
  } else if (raster::hasPngSignature(bytes, size)) {
    verdict = pictureVerdict(bytes, size, true);
  } else if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    verdict = pictureVerdict(bytes, size, false);
  } else {
    verdict = "it is no shape file: at byte " + std::to_string(shape.offset) + ", " + shape.problem;
  }
  return verdict.c_str();
}

}  // extern "C"
