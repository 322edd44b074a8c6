// BMP files into existing images, decoded by SDL2.
#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "raster/bmp.h"

namespace raster {
namespace {

// Reads the declared size from the header before SDL sees the file, so a
// bogus header cannot make SDL allocate a huge surface first.
bool headerSizeIsSane(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  uint8_t h[26] = {};
  if (std::fread(h, 1, sizeof h, file.get()) != sizeof h) return false;
  if (h[0] != 'B' || h[1] != 'M') return false;
  const uint32_t infoSize = h[14] | h[15] << 8 | h[16] << 16 | static_cast<uint32_t>(h[17]) << 24;
  int64_t width, height;
  if (infoSize == 12) {  // OS/2 core header: 16-bit unsigned sizes
    width = h[18] | h[19] << 8;
    height = h[20] | h[21] << 8;
  } else {
    width = static_cast<int32_t>(h[18] | h[19] << 8 | h[20] << 16 | static_cast<uint32_t>(h[21]) << 24);
    height = static_cast<int32_t>(h[22] | h[23] << 8 | h[24] << 16 | static_cast<uint32_t>(h[25]) << 24);
  }
  if (height < 0) height = -height;  // top-down bitmaps store a negative height
  return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide;
}

}  // namespace

int loadBmpInto(Image& image, const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return kBmpCannotOpen;
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (rw == nullptr) return kBmpCannotOpen;
  if (!headerSizeIsSane(path)) {
    SDL_RWclose(rw);
    return kBmpNotReadable;
  }
  SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);  // closes rw
  if (loaded == nullptr) return kBmpNotReadable;
  const bool hasAlpha = loaded->format->Amask != 0;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (argb == nullptr) return kBmpNotReadable;

  const int w = std::min(image.width, argb->w);
  const int h = std::min(image.height, argb->h);
  if (SDL_LockSurface(argb) != 0) {
    SDL_FreeSurface(argb);
    return kBmpNotReadable;
  }
  {
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                          static_cast<size_t>(y) * argb->pitch);
      Colour* to = image.pixels.data() + static_cast<size_t>(y) * image.width;
      for (int x = 0; x < w; ++x) to[x] = hasAlpha ? row[x] : (row[x] | 0xFF000000u);
    }
    SDL_UnlockSurface(argb);
  }
  SDL_FreeSurface(argb);
  return kBmpLoaded;
}

}  // namespace raster
