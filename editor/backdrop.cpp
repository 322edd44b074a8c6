#include "backdrop.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "raster/bmp.h"
#include "raster/draw.h"
#include "shape_files.h"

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

// The width and height at byte offsets 18 and 22; false when the file cannot
// be read that far.
bool readHeaderSize(const std::string& fileName, BitmapSize& size) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  unsigned char header[26];
  if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) return false;
  size.width = littleEndian32(header + 18);
  size.height = littleEndian32(header + 22);
  return true;
}

// A new image holding the bitmap in its top-left corner, one column and one
// row larger; empty when the size is unusable or the file no readable bitmap.
raster::Image loadBitmapImage(const std::string& fileName, BitmapSize& size) {
  if (!shapeFileExists(fileName) || !readHeaderSize(fileName, size)) return raster::Image{};
  const int64_t w = size.width;
  const int64_t h = std::llabs(static_cast<int64_t>(size.height));
  if (w <= 0 || h <= 0 || w > raster::kMaxImageSide || h > raster::kMaxImageSide) return raster::Image{};
  raster::Image image = raster::makeImage(static_cast<int>(w) + 1, static_cast<int>(h) + 1);
  if (image.width == 0 || raster::loadBmpInto(image, fileName) != raster::kBmpLoaded) return raster::Image{};
  size.height = static_cast<int32_t>(h);
  return image;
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
  raster::Image image = loadBitmapImage(state.bitmapFileName, size);
  if (image.width == 0) return;
  state.spriteImage = std::move(image);
  state.spriteWidth = size.width;
  state.spriteHeight = size.height;
  state.spriteVisible = 1;
}

void LOAD_BMPSPRITE(const std::string& fileName, raster::Image& image) {
  image = raster::Image{};
  BitmapSize size;
  image = loadBitmapImage(fileName, size);
}

}  // namespace vexlo
