// BMP files into existing images, decoded by SDL2 once the headers have
// passed checkBmpHeader (bmp_header.cpp).
#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "raster/bmp.h"

namespace raster {
namespace {

// SDL says "Out of memory" when an allocation of its own fails; any other
// failure means the file could not be decoded.
int sdlFailure() { return std::strcmp(SDL_GetError(), "Out of memory") == 0 ? kBmpNoMemory : kBmpNotReadable; }

// Checks the headers of the file behind rw, decodes it and copies it into
// image. Closes rw.
int decodeInto(Image& image, SDL_RWops* rw) {
  uint8_t start[kBmpHeaderBytes] = {};
  const size_t got = SDL_RWread(rw, start, 1, sizeof start);
  const Sint64 fileSize = SDL_RWsize(rw);
  if (fileSize < 0 || !checkBmpHeader(start, got, static_cast<uint64_t>(fileSize)) ||
      SDL_RWseek(rw, 0, RW_SEEK_SET) != 0) {
    SDL_RWclose(rw);
    return kBmpNotReadable;
  }
  SDL_ClearError();
  SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);  // closes rw
  if (loaded == nullptr) return sdlFailure();
  const bool hasAlpha = loaded->format->Amask != 0;
  SDL_ClearError();
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (argb == nullptr) return sdlFailure();
  if (SDL_LockSurface(argb) != 0) {
    SDL_FreeSurface(argb);
    return kBmpNotReadable;
  }
  const int w = std::min(image.width, argb->w);
  const int h = std::min(image.height, argb->h);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                        static_cast<size_t>(y) * argb->pitch);
    Colour* to = image.pixels.data() + static_cast<size_t>(y) * image.width;
    for (int x = 0; x < w; ++x) to[x] = hasAlpha ? row[x] : (row[x] | 0xFF000000u);
  }
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  return kBmpLoaded;
}

}  // namespace

int loadBmpInto(Image& image, const std::string& path) noexcept {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return kBmpCannotOpen;
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (rw == nullptr) return kBmpCannotOpen;
  return decodeInto(image, rw);
}

int loadBmpBytesInto(Image& image, const uint8_t* bytes, size_t size) noexcept {
  // SDL counts memory in int; no bitmap within the side limit comes near.
  if (bytes == nullptr || size == 0 || size > static_cast<size_t>(INT_MAX)) return kBmpNotReadable;
  SDL_ClearError();
  SDL_RWops* rw = SDL_RWFromConstMem(bytes, static_cast<int>(size));
  if (rw == nullptr) return sdlFailure();
  return decodeInto(image, rw);
}

}  // namespace raster
