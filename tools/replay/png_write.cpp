/*
 * Encodes the whole image in memory and opens the file only when that worked, so an encoding
 * failure leaves a file already at the path untouched.
 */
#include "png_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "png_encode.h"

namespace vexlo::replay {

bool writePng(const raster::Image& image, const std::string& path, std::string* why) {
  std::string bytes, reason;
  if (!vexlo_png::encodePng(image, vexlo_png::kSmallestFile, bytes, reason)) {
    if (why != nullptr) *why = reason;
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    if (why != nullptr) *why = std::strerror(errno);
    return false;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may reach the disk only at fclose, so a full disk can first show up here.
  if (std::fclose(file) != 0) written = false;
  if (!written) {
    if (why != nullptr) *why = std::strerror(errno);
    std::remove(path.c_str());
  }
  return written;
}

}  // namespace vexlo::replay
