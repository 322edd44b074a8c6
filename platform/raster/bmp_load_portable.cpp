// BMP files into existing images without SDL: the file read whole, then
// decoded by the plain C++ decoder (bmp_decode.h). The browser build uses
// this in place of bmp_load.cpp.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "bmp_decode.h"
#include "raster/bmp.h"

namespace raster {

int loadBmpInto(Image& image, const std::string& path) noexcept {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return kBmpCannotOpen;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return kBmpCannotOpen;
  // Only the headers are needed to refuse a file; read them first, so a
  // large file that is no bitmap is never read whole.
  uint8_t start[kBmpHeaderBytes];
  const size_t got = std::fread(start, 1, sizeof start, file.get());
  if (!checkBmpHeader(start, got, static_cast<uint64_t>(info.st_size))) return kBmpNotReadable;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(info.st_size));
  } catch (const std::bad_alloc&) {
    return kBmpNoMemory;
  }
  std::copy(start, start + got, bytes.begin());
  if (std::fread(bytes.data() + got, 1, bytes.size() - got, file.get()) != bytes.size() - got) return kBmpNotReadable;
  return decodeBmp(image, bytes.data(), bytes.size());
}

int loadBmpBytesInto(Image& image, const uint8_t* bytes, size_t size) noexcept {
  return decodeBmp(image, bytes, size);
}

}  // namespace raster
