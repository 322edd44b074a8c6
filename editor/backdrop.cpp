#include "backdrop.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "kestrum/shape_file.h"
#include "messages.h"
#include "raster/bmp.h"
#include "raster/draw.h"
#include "raster/png.h"

namespace vexlo {
namespace {

struct BitmapSize {
  int32_t width = 0;
  int32_t height = 0;  // as the header gives it: negative for a top-down bitmap
};

int32_t littleEndian32(const unsigned char* b) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

enum class BitmapKind { bmp, png };

// What the file's start says: a PNG picture by its 8-byte signature, else a
// BMP one, with the width and height at byte offsets 18 and 22. False when
// the file cannot be read that far. A PNG picture's size is its IHDR's, read
// by the PNG check later.
bool readHeaderSize(const std::string& fileName, BitmapKind& kind, BitmapSize& size) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  unsigned char header[26];
  const size_t got = std::fread(header, 1, sizeof header, file.get());
  if (raster::hasPngSignature(header, got)) {
    kind = BitmapKind::png;
    return true;
  }
  if (got != sizeof header) return false;
  kind = BitmapKind::bmp;
  size.width = littleEndian32(header + 18);
  size.height = littleEndian32(header + 22);
  return true;
}

enum class BitmapLoad { loaded, refused, noMemory };

// A new image holding the bitmap in its top-left corner, one column and one
// row larger. The headers are checked against the file's size (for PNG, the
// size of its compressed data) before the image is made, so a file can only
// ask for as much memory as its size can describe; a file that passes may
// still meet a full memory.
BitmapLoad loadBitmapImage(const std::string& fileName, BitmapSize& size, raster::Image& image) {
  BitmapKind kind = BitmapKind::bmp;
  if (!kestrum::SHAPEFILEEXISTS(fileName) || !readHeaderSize(fileName, kind, size)) return BitmapLoad::refused;
  if (kind == BitmapKind::png) {
    raster::PngHeader png;
    if (!raster::checkPngFile(fileName, &png)) return BitmapLoad::refused;
    size.width = static_cast<int32_t>(png.width);  // checked: 1 to kMaxBitmapSide
    size.height = static_cast<int32_t>(png.height);
  }
  const int64_t w = size.width;
  const int64_t h = std::llabs(static_cast<int64_t>(size.height));
  if (w <= 0 || h <= 0 || w > raster::kMaxBitmapSide || h > raster::kMaxBitmapSide) return BitmapLoad::refused;
  if (kind == BitmapKind::bmp && !raster::checkBmpFile(fileName)) return BitmapLoad::refused;
  raster::Image made = raster::makeImage(static_cast<int>(w) + 1, static_cast<int>(h) + 1);
  if (made.width == 0) return BitmapLoad::noMemory;  // the size is within the limits
  const int loaded = kind == BitmapKind::png ? raster::loadPngInto(made, fileName) : raster::loadBmpInto(made, fileName);
  switch (loaded) {
    case raster::kBmpLoaded: break;
    case raster::kBmpNoMemory: return BitmapLoad::noMemory;
    default: return BitmapLoad::refused;
  }
  size.height = static_cast<int32_t>(h);
  image = std::move(made);
  return BitmapLoad::loaded;
}

// The same, for callers that must not see an exception: the only one that
// can arise is std::bad_alloc from the small strings of the file name checks.
BitmapLoad loadBitmapImageCaught(const std::string& fileName, BitmapSize& size, raster::Image& image) {
  try {
    return loadBitmapImage(fileName, size, image);
  } catch (const std::bad_alloc&) {
    return BitmapLoad::noMemory;
  }
}

}  // namespace

void drawBackdrop(const EditorState& state) {
  if (state.spriteVisible != 1) return;
  // Exact halves; the raster core rounds the position half away from zero.
  const double left = 320.0 - state.spriteWidth / 2.0;
  const double top = 240.0 - state.spriteHeight / 2.0;
  raster::drawImage(nullptr, static_cast<float>(left), static_cast<float>(top), state.spriteImage);
}

void loadBackdrop(EditorState& state) {
  BitmapSize size;
  raster::Image image;
  const BitmapLoad result = loadBitmapImageCaught(state.bitmapFileName, size, image);
  if (result == BitmapLoad::noMemory) {
    // The message itself needs a few bytes; without them the backdrop still
    // stays as it was, which is what matters.
    try {
      reportOutOfMemory(state);
    } catch (const std::bad_alloc&) {
    }
  }
  if (result != BitmapLoad::loaded) return;
  state.spriteImage = std::move(image);
  state.spriteWidth = size.width;
  state.spriteHeight = size.height;
  state.spriteVisible = 1;
}

void LOAD_BMPSPRITE(const std::string& fileName, raster::Image& image) {
  image = raster::Image{};
  BitmapSize size;
  loadBitmapImageCaught(fileName, size, image);
}

}  // namespace vexlo
