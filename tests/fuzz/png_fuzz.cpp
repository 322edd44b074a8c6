// libFuzzer target for PNG loading: any bytes, as a PNG file, and the same
// bytes with every chunk's CRC made right (so that changes reach the code
// behind libpng's CRC checks). Besides what AddressSanitizer and
// UndefinedBehaviorSanitizer catch, it checks that
//   - a file that passes the check has sides of 1 to 16,384 and enough
//     compressed data to fill them at deflate's best rate, so no loader
//     allocates more than a fixed multiple of the file's size; the check
//     gives the same answer on the bytes and on the file on disk;
//   - loading from memory and from the file give the same result and the
//     same pixels; a refused file leaves the image untouched; a loaded one
//     keeps the image's size, touches no pixel outside the picture, and
//     gives only opaque pixels or the mask colour;
//   - the backdrop shows exactly the files that load, at their own size
//     plus a column and a row of the mask colour, with the pixels of a
//     direct load; otherwise the backdrop and the message line stay as they
//     were.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backdrop.h"
#include "editor_state.h"
#include "raster/image.h"
#include "raster/png.h"

namespace {

std::string gDir;
std::string gPath;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "PNG loading invariant broken: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

void removeFolder() {
  std::remove(gPath.c_str());
  ::rmdir(gDir.c_str());
}

uint32_t be32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
         static_cast<uint32_t>(b[3]);
}

// The bytes with the CRC of every whole chunk after the signature rewritten.
std::vector<uint8_t> withRightCrcs(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(data, data + size);
  for (size_t at = raster::kPngSignatureBytes; at + 12 <= out.size();) {
    const uint64_t length = be32(out.data() + at);
    if (length > out.size() - at - 12) break;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = at + 4; i < at + 8 + length; ++i) {
      crc ^= out[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) out[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
  return out;
}

raster::Image patterned(int width, int height) {
  raster::Image img = raster::makeImage(width, height);
  for (size_t i = 0; i < img.pixels.size(); ++i)
    img.pixels[i] = 0x01000000u | static_cast<uint32_t>(i * 2654435761u % 0xFFFFFFu);
  return img;
}

void fuzzOne(const uint8_t* data, size_t size) {
  raster::PngHeader header;
  const bool passes = raster::checkPngBytes(data, size, &header);
  if (passes) {
    check(header.width >= 1 && header.width <= static_cast<uint32_t>(raster::kMaxBitmapSide) && header.height >= 1 &&
              header.height <= static_cast<uint32_t>(raster::kMaxBitmapSide),
          "a passing side is out of range");
    check(header.imageDataBytes <= size, "more image data counted than the file holds");
    check(raster::pngFilteredBytes(header) <= raster::kInflateBytesPerByte * size,
          "a passing picture needs more data than the file can inflate to");
  }

  FILE* file = std::fopen(gPath.c_str(), "wb");
  check(file != nullptr, "input not written");
  const bool written = std::fwrite(data, 1, size, file) == size;
  check(std::fclose(file) == 0 && written, "input not written");
  check(raster::checkPngFile(gPath) == passes, "the file check differs from the check of the bytes");

  const int64_t w = header.width, h = header.height;
  const bool small = passes && static_cast<uint64_t>(w + 1) * static_cast<uint64_t>(h + 1) <= uint64_t{1} << 20;
  const int imageWidth = small ? static_cast<int>(w) + 1 : 7;
  const int imageHeight = small ? static_cast<int>(h) + 1 : 5;
  const raster::Image before = patterned(imageWidth, imageHeight);
  raster::Image fromMemory = before;
  raster::Image fromFile = before;
  const int memoryResult = raster::loadPngBytesInto(fromMemory, data, size);
  const int fileResult = raster::loadPngInto(fromFile, gPath);
  check(memoryResult == fileResult, "memory and file loading give other results");
  check(fromMemory.pixels == fromFile.pixels, "memory and file loading give other pixels");
  check(memoryResult == raster::kPngLoaded || memoryResult == raster::kPngNotReadable, "unexpected result");
  check(passes || memoryResult == raster::kPngNotReadable, "a refused file was loaded");
  check(fromMemory.width == imageWidth && fromMemory.height == imageHeight &&
            fromMemory.pixels.size() == before.pixels.size(),
        "loading changed the image's size");
  if (memoryResult != raster::kPngLoaded) {
    check(fromMemory.pixels == before.pixels, "a failed load changed the image");
  } else {
    for (int y = 0; y < imageHeight; ++y)
      for (int x = 0; x < imageWidth; ++x) {
        const size_t i = static_cast<size_t>(y) * imageWidth + x;
        const raster::Colour c = fromMemory.pixels[i];
        if (x >= w || y >= h) {
          check(c == before.pixels[i], "loading wrote outside the picture");
        } else {
          check(c == raster::kMaskColour || c >> 24 == 0xFF, "a pixel neither opaque nor the mask colour");
        }
      }
  }

  // The backdrop, over an earlier one that was hidden.
  vexlo::EditorState state;
  state.spriteImage = patterned(3, 3);
  state.spriteWidth = 2;
  state.spriteHeight = 2;
  state.spriteVisible = 0;
  state.bitmapFileName = gPath;
  const raster::Image earlier = state.spriteImage;
  vexlo::loadBackdrop(state);
  check(state.messageText.empty(), "the backdrop reported a problem with memory");
  const bool shown = raster::hasPngSignature(data, size) && memoryResult == raster::kPngLoaded;
  if (!raster::hasPngSignature(data, size)) return;  // a BMP file or none: bmp_fuzz's part
  if (!shown) {
    check(state.spriteVisible == 0 && state.spriteWidth == 2 && state.spriteHeight == 2,
          "a refused backdrop changed the state");
    check(state.spriteImage.pixels == earlier.pixels, "a refused backdrop changed the image");
    return;
  }
  check(state.spriteVisible == 1, "a loaded backdrop is not shown");
  check(state.spriteWidth == w && state.spriteHeight == h, "backdrop size differs from the header");
  const raster::Image& image = state.spriteImage;
  check(image.width == w + 1 && image.height == h + 1, "backdrop image not one larger");
  for (int y = 0; y < image.height; ++y) {
    check(image.pixels[static_cast<size_t>(y) * image.width + image.width - 1] == raster::kMaskColour,
          "the backdrop's extra column is not the mask colour");
  }
  for (int x = 0; x < image.width; ++x) {
    check(image.pixels[static_cast<size_t>(image.height - 1) * image.width + x] == raster::kMaskColour,
          "the backdrop's extra row is not the mask colour");
  }
  if (small) {
    for (int y = 0; y < h; ++y)
      check(std::memcmp(image.pixels.data() + static_cast<size_t>(y) * image.width,
                        fromMemory.pixels.data() + static_cast<size_t>(y) * imageWidth, static_cast<size_t>(w) * 4) == 0,
            "the backdrop differs from a direct load");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vexlo_png_fuzz_XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) fail("no temporary folder");
  gDir = pattern;
  gPath = gDir + "/input.png";
  std::atexit(removeFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzOne(data, size);
  if (raster::hasPngSignature(data, size)) {
    const std::vector<uint8_t> fixed = withRightCrcs(data, size);
    if (!std::equal(fixed.begin(), fixed.end(), data)) fuzzOne(fixed.data(), fixed.size());
  }
  return 0;
}
