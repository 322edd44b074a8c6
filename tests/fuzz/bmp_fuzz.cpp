// libFuzzer target for BMP loading: any bytes, as a BMP file. Besides what
// AddressSanitizer and UndefinedBehaviorSanitizer catch, it checks that
//   - a file that passes the header check has sides of 1 to 16,384 and
//     enough bytes for what it declares (whole rows, or at most 128 pixels a
//     byte of run-length data), so no loader allocates more than a small
//     multiple of the file's size; the check gives the same answer on the
//     first 54 bytes, on the whole file and on the file on disk;
//   - loading from memory and from the file give the same result and the
//     same pixels; a refused file leaves the image untouched; a loaded one
//     keeps the image's size and touches no pixel outside the bitmap, and
//     bitmaps that cannot carry alpha give opaque pixels;
//   - the backdrop loads exactly the files that pass the check, are read
//     and have a usable size at byte offsets 18 and 22, and then holds the
//     bitmap with one more column and row in the mask colour; otherwise the
//     backdrop, its size, its visibility and the message line stay as they
//     were; LOAD_BMPSPRITE gives the same image or an empty one;
//   - drawn, the backdrop changes only the screen pixels of the bitmap's
//     rectangle centred on (320, 240), and there only those whose pixel is
//     not the mask colour.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backdrop.h"
#include "editor_state.h"
#include "raster/bmp.h"
#include "raster/image.h"
#include "raster/png.h"

namespace {

std::string gDir;
std::string gPath;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "BMP loading invariant broken: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

void removeFolder() {
  std::remove(gPath.c_str());
  ::rmdir(gDir.c_str());
}

uint32_t le32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

// An image whose pixels differ from their neighbours and from the mask
// colour, so any pixel a loader writes by mistake shows.
raster::Image patterned(int width, int height) {
  raster::Image img = raster::makeImage(width, height);
  for (size_t i = 0; i < img.pixels.size(); ++i)
    img.pixels[i] = 0x01000000u | static_cast<uint32_t>(i * 2654435761u % 0xFFFFFFu);
  return img;
}

// Pixels outside the top-left w x h of img equal those of before.
bool untouchedOutside(const raster::Image& img, const raster::Image& before, int64_t w, int64_t h) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const size_t i = static_cast<size_t>(y) * img.width + x;
      if ((x >= w || y >= h) && img.pixels[i] != before.pixels[i]) return false;
    }
  return true;
}

// What the backdrop draws: the screen before, with the image's pixels that
// are not mask-coloured over the w x h rectangle at (left, top). Runs of
// pixels outside the rectangle are compared whole: the screen is large and
// this runs for every input.
void checkDrawing(const std::vector<raster::Colour>& before, const raster::Image& after, const raster::Image& sprite,
                  int64_t left, int64_t top, int64_t w, int64_t h) {
  auto sameRun = [&](int y, int64_t from, int64_t to) {
    from = std::clamp<int64_t>(from, 0, after.width);
    to = std::clamp<int64_t>(to, 0, after.width);
    if (from >= to) return true;
    const size_t at = static_cast<size_t>(y) * after.width + static_cast<size_t>(from);
    return std::memcmp(after.pixels.data() + at, before.data() + at, static_cast<size_t>(to - from) * 4) == 0;
  };
  for (int y = 0; y < after.height; ++y) {
    const int64_t sy = y - top;
    if (sy < 0 || sy >= h) {
      check(sameRun(y, 0, after.width), "drawing changed a pixel outside the bitmap");
      continue;
    }
    check(sameRun(y, 0, left) && sameRun(y, left + w, after.width), "drawing changed a pixel outside the bitmap");
    for (int64_t x = std::max<int64_t>(left, 0); x < std::min<int64_t>(left + w, after.width); ++x) {
      const size_t i = static_cast<size_t>(y) * after.width + static_cast<size_t>(x);
      const raster::Colour c = sprite.pixels[static_cast<size_t>(sy) * sprite.width + static_cast<size_t>(x - left)];
      const raster::Colour expected = (c & 0x00FFFFFFu) == raster::kMaskRgb ? before[i] : c;
      check(after.pixels[i] == expected, "a bitmap pixel not drawn as it is, or a mask pixel drawn");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vexlo_bmp_fuzz_XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) fail("no temporary folder");
  gDir = pattern;
  gPath = gDir + "/input.bmp";
  std::atexit(removeFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The header check, on the bytes as every caller passes them.
  raster::BmpHeader header;
  const bool passes = raster::checkBmpHeader(data, size, size, &header);
  check(raster::checkBmpHeader(data, std::min(size, raster::kBmpHeaderBytes), size) == passes,
        "the check depends on bytes beyond the headers");
  const int64_t height = header.height < 0 ? -static_cast<int64_t>(header.height) : header.height;
  if (passes) {
    check(header.width >= 1 && header.width <= raster::kMaxBitmapSide && height >= 1 &&
              height <= raster::kMaxBitmapSide,
          "a passing side is out of range");
    check(header.dataOffset <= size, "passing pixel data starts beyond the file");
    const uint64_t pixels = static_cast<uint64_t>(header.width) * static_cast<uint64_t>(height);
    const uint64_t dataBytes = size - header.dataOffset;
    if (header.compression == 1 || header.compression == 2) {
      check(pixels <= raster::kRlePixelsPerByte * dataBytes, "run-length pixels beyond the bound");
    } else {
      check(pixels * static_cast<uint64_t>(header.bitsPerPixel) <= 8 * dataBytes,
            "uncompressed pixels beyond the file");
    }
  }

  FILE* file = std::fopen(gPath.c_str(), "wb");
  check(file != nullptr, "input not written");
  const bool written = std::fwrite(data, 1, size, file) == size;
  check(std::fclose(file) == 0 && written, "input not written");
  check(raster::checkBmpFile(gPath) == passes, "the file check differs from the check of the bytes");

  // Loading into an image of the backdrop's size when that is small, else
  // into a small one: loaders copy at most the image's size.
  const bool small =
      passes && static_cast<uint64_t>(header.width + 1) * static_cast<uint64_t>(height + 1) <= uint64_t{1} << 20;
  const int imageWidth = small ? header.width + 1 : 7;
  const int imageHeight = small ? static_cast<int>(height) + 1 : 5;
  const raster::Image before = patterned(imageWidth, imageHeight);
  raster::Image fromMemory = before;
  raster::Image fromFile = before;
  const int memoryResult = raster::loadBmpBytesInto(fromMemory, data, size);
  const int fileResult = raster::loadBmpInto(fromFile, gPath);
  check(memoryResult == fileResult, "memory and file loading give other results");
  check(fromMemory.pixels == fromFile.pixels, "memory and file loading give other pixels");
  check(memoryResult == raster::kBmpLoaded || memoryResult == raster::kBmpNotReadable, "unexpected result");
  check(passes || memoryResult == raster::kBmpNotReadable, "a refused file was loaded");
  check(fromMemory.width == imageWidth && fromMemory.height == imageHeight &&
            fromMemory.pixels.size() == before.pixels.size(),
        "loading changed the image's size");
  if (memoryResult != raster::kBmpLoaded) {
    check(fromMemory.pixels == before.pixels, "a failed load changed the image");
  } else {
    check(untouchedOutside(fromMemory, before, header.width, height), "loading wrote outside the bitmap");
    const int bits = header.bitsPerPixel;
    if (bits <= 8 || bits == 24) {
      for (int y = 0; y < std::min<int64_t>(height, imageHeight); ++y)
        for (int x = 0; x < std::min(header.width, imageWidth); ++x)
          check(fromMemory.pixels[static_cast<size_t>(y) * imageWidth + x] >> 24 == 0xFF,
                "a bitmap without alpha gave a pixel that is not opaque");
    }
  }

  // A PNG picture is a backdrop too, with its own checks: png_fuzz's part.
  if (raster::hasPngSignature(data, size)) return 0;

  // The backdrop, over an earlier one that was hidden.
  vexlo::EditorState state;
  state.spriteImage = patterned(3, 3);
  state.spriteWidth = 2;
  state.spriteHeight = 2;
  state.spriteVisible = 0;
  state.bitmapFileName = gPath;
  const raster::Image earlier = state.spriteImage;
  vexlo::loadBackdrop(state);
  int64_t backdropWidth = 0, backdropHeight = 0;
  if (size >= 26) {
    backdropWidth = static_cast<int32_t>(le32(data + 18));
    backdropHeight = std::llabs(static_cast<int64_t>(static_cast<int32_t>(le32(data + 22))));
  }
  const bool usableSize = backdropWidth >= 1 && backdropWidth <= raster::kMaxBitmapSide && backdropHeight >= 1 &&
                          backdropHeight <= raster::kMaxBitmapSide;
  const bool shown = usableSize && passes && memoryResult == raster::kBmpLoaded;
  check(state.messageText.empty(), "the backdrop reported a problem with memory");
  raster::Image sprite;
  vexlo::LOAD_BMPSPRITE(gPath, sprite);
  if (!shown) {
    check(state.spriteVisible == 0 && state.spriteWidth == 2 && state.spriteHeight == 2,
          "a refused backdrop changed the state");
    check(state.spriteImage.width == 3 && state.spriteImage.pixels == earlier.pixels,
          "a refused backdrop changed the image");
    check(sprite.width == 0 && sprite.height == 0 && sprite.pixels.empty(), "LOAD_BMPSPRITE kept a refused bitmap");
  } else {
    check(state.spriteVisible == 1, "a loaded backdrop is not shown");
    check(state.spriteWidth == backdropWidth && state.spriteHeight == backdropHeight,
          "backdrop size differs from the header");
    const raster::Image& image = state.spriteImage;
    check(image.width == backdropWidth + 1 && image.height == backdropHeight + 1, "backdrop image not one larger");
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (x == image.width - 1 || y == image.height - 1)
          check(image.pixels[static_cast<size_t>(y) * image.width + x] == raster::kMaskColour,
                "the backdrop's extra column or row is not the mask colour");
    if (small) {
      raster::Image direct = raster::makeImage(image.width, image.height);
      check(raster::loadBmpBytesInto(direct, data, size) == raster::kBmpLoaded, "a direct load failed");
      check(direct.pixels == image.pixels, "the backdrop differs from a direct load");
    }
    check(sprite.width == image.width && sprite.height == image.height && sprite.pixels == image.pixels,
          "LOAD_BMPSPRITE differs from the backdrop");
  }

  // Drawn, the backdrop changes only its rectangle, and there only the
  // pixels that are not the mask colour. A hidden one draws nothing.
  raster::Image& screen = raster::screen();
  static const std::vector<raster::Colour> screenBefore = [&screen] {
    std::vector<raster::Colour> pattern(screen.pixels.size());
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = 0xFF000000u | static_cast<uint32_t>(i * 40503u);
    return pattern;
  }();
  std::copy(screenBefore.begin(), screenBefore.end(), screen.pixels.begin());
  vexlo::drawBackdrop(state);
  if (!shown) {
    check(std::memcmp(screen.pixels.data(), screenBefore.data(), screenBefore.size() * 4) == 0,
          "a hidden backdrop was drawn");
  } else {
    // Half pixels round away from zero, as the raster core rounds.
    const int64_t left = std::lround(320.0 - static_cast<double>(backdropWidth) / 2.0);
    const int64_t top = std::lround(240.0 - static_cast<double>(backdropHeight) / 2.0);
    checkDrawing(screenBefore, screen, state.spriteImage, left, top, backdropWidth, backdropHeight);
  }
  return 0;
}
