// Uncompressed BMP writer: BITMAPFILEHEADER + BITMAPINFOHEADER, rows padded
// to 4 bytes. 32-bit files use BI_BITFIELDS masks so readers keep the alpha.
#include "raster/bmp_write.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace raster {
namespace {

// Builds the whole file in a byte vector and opens the path only once that is complete, so
// rejected arguments leave the disk untouched. Header fields go through put16 and put32, which
// emit the low byte first whatever the host's byte order, so the order of the calls is the file
// layout. The pixel rows follow, and a single write sends everything out.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

bool writeBmp(const Image& image, const std::string& path, int bitsPerPixel, bool topDown) {
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return false;
  if (image.width < 1 || image.height < 1) return false;
  const uint32_t bytesPerPixel = static_cast<uint32_t>(bitsPerPixel) / 8;
  // Rounds up to a multiple of 4: three 24-bit pixels take 9 bytes, and (9 + 3) & ~3 gives 12.
  const uint32_t rowBytes = (static_cast<uint32_t>(image.width) * bytesPerPixel + 3u) & ~3u;
  const uint32_t infoSize = bitsPerPixel == 32 ? 56u : 40u;  // 32-bit: V3 header with masks
  const uint32_t dataOffset = 14u + infoSize;
  const uint32_t dataSize = rowBytes * static_cast<uint32_t>(image.height);

  std::vector<uint8_t> out;
  out.reserve(dataOffset + dataSize);
  out.push_back('B');
  out.push_back('M');
  put32(out, dataOffset + dataSize);
  put32(out, 0);
  put32(out, dataOffset);
  put32(out, infoSize);
  put32(out, static_cast<uint32_t>(image.width));
  // A negative height tells readers that the top row comes first; the loop below must use the same
  // order.
  put32(out, static_cast<uint32_t>(topDown ? -image.height : image.height));
  put16(out, 1);
  put16(out, static_cast<uint32_t>(bitsPerPixel));
  put32(out, bitsPerPixel == 32 ? 3u : 0u);  // BI_BITFIELDS or BI_RGB
  put32(out, dataSize);
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  if (bitsPerPixel == 32) {
    put32(out, 0x00FF0000);  // red
    put32(out, 0x0000FF00);  // green
    put32(out, 0x000000FF);  // blue
    put32(out, 0xFF000000);  // alpha
  }
  for (int32_t r = 0; r < image.height; ++r) {
    const int32_t y = topDown ? r : image.height - 1 - r;
    const Colour* row = image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width);
    size_t start = out.size();
    for (int32_t x = 0; x < image.width; ++x) {
      const Colour c = row[x];
      // Low byte first gives blue, green, red, then alpha, matching the masks above.
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
      out.push_back(static_cast<uint8_t>(c >> 16));
      if (bytesPerPixel == 4) out.push_back(static_cast<uint8_t>(c >> 24));
    }
    while (out.size() - start < rowBytes) out.push_back(0);
  }

  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  if (std::fwrite(out.data(), 1, out.size(), file.get()) != out.size()) return false;
  // Closing flushes buffered bytes and can fail, so its result counts; release() keeps the
  // unique_ptr from closing twice.
  return std::fclose(file.release()) == 0;
}

}  // namespace raster
