// Loading BMP files into images: depths, orientation, the copy limit and the
// result codes for files that cannot be used.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "raster/bmp.h"
#include "raster/bmp_write.h"
#include "raster/image.h"
#include "bmp_fixtures.h"

namespace fs = std::filesystem;
using raster::Colour;
using raster::Image;

namespace {

using vexlo_test::paletteBmp;

class BmpFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vexlo_bmp_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  fs::path dir_;
};

Colour pixelAt(const Image& img, int x, int y) { return img.pixels[static_cast<size_t>(y) * img.width + x]; }

TEST_F(BmpFiles, PaletteDepthsLoadTheirColoursOpaque) {
  const std::vector<Colour> palette16 = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x123456,
                                         0xFF00FF, 0x808080, 0x010203, 0xA0B0C0, 0x0F0F0F, 0xF0F0F0,
                                         0x111111, 0x222222, 0x333333, 0x444444};
  struct Case {
    int bits;
    std::vector<Colour> palette;
    std::vector<std::vector<uint32_t>> indices;
  };
  const std::vector<Case> cases = {
      {1, {0x000000, 0xFFFFFF}, {{1, 0, 1, 1, 0, 0, 1, 0, 1}, {0, 1, 0, 0, 1, 1, 0, 1, 0}}},
      {4, palette16, {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12, 13, 15}}},
      {8, palette16, {{15, 14, 13}, {3, 2, 1}}},
  };
  for (const Case& c : cases) {
    for (bool topDown : {false, true}) {
      writeBytes("p.bmp", paletteBmp(c.bits, c.palette, c.indices, topDown));
      const int h = static_cast<int>(c.indices.size()), w = static_cast<int>(c.indices[0].size());
      Image img = raster::makeImage(w, h);
      ASSERT_EQ(raster::loadBmpInto(img, path("p.bmp")), raster::kBmpLoaded) << c.bits;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          EXPECT_EQ(pixelAt(img, x, y), 0xFF000000u | c.palette[c.indices[y][x]])
              << c.bits << " bits, topDown " << topDown << " at " << x << "," << y;
    }
  }
}

TEST_F(BmpFiles, SixteenBitFilesLoadFiveBitsAChannel) {
  // X1R5G5B5: pure red, green, blue and white.
  writeBytes("s.bmp", paletteBmp(16, {}, {{0x7C00, 0x03E0}, {0x001F, 0x7FFF}}));
  Image img = raster::makeImage(2, 2);
  ASSERT_EQ(raster::loadBmpInto(img, path("s.bmp")), raster::kBmpLoaded);
  EXPECT_EQ(pixelAt(img, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(pixelAt(img, 1, 0), 0xFF00FF00u);
  EXPECT_EQ(pixelAt(img, 0, 1), 0xFF0000FFu);
  EXPECT_EQ(pixelAt(img, 1, 1), 0xFFFFFFFFu);
}

TEST_F(BmpFiles, TwentyFourAndThirtyTwoBitFilesRoundTrip) {
  Image src = raster::makeImage(7, 3);
  for (size_t i = 0; i < src.pixels.size(); ++i) src.pixels[i] = 0x80000000u | static_cast<Colour>(i * 0x030507);
  for (int bits : {24, 32}) {
    for (bool topDown : {false, true}) {
      ASSERT_TRUE(raster::writeBmp(src, path("t.bmp"), bits, topDown));
      Image img = raster::makeImage(7, 3);
      ASSERT_EQ(raster::loadBmpInto(img, path("t.bmp")), raster::kBmpLoaded);
      for (size_t i = 0; i < src.pixels.size(); ++i) {
        // 24-bit files have no alpha: the pixels come back opaque.
        const Colour expected = bits == 32 ? src.pixels[i] : (src.pixels[i] | 0xFF000000u);
        EXPECT_EQ(img.pixels[i], expected) << bits << " " << topDown << " " << i;
      }
    }
  }
}

TEST_F(BmpFiles, CopiesAtMostTheImageSizeIntoItsTopLeftCorner) {
  Image src = raster::makeImage(8, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) src.pixels[y * 8 + x] = 0xFF000000u | static_cast<Colour>(y << 8 | x);
  ASSERT_TRUE(raster::writeBmp(src, path("big.bmp")));

  Image smaller = raster::makeImage(3, 2);
  ASSERT_EQ(raster::loadBmpInto(smaller, path("big.bmp")), raster::kBmpLoaded);
  EXPECT_EQ(smaller.width, 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixelAt(smaller, x, y), 0xFF000000u | static_cast<Colour>(y << 8 | x));

  Image larger = raster::makeImage(10, 9);
  ASSERT_EQ(raster::loadBmpInto(larger, path("big.bmp")), raster::kBmpLoaded);
  EXPECT_EQ(larger.width, 10);
  EXPECT_EQ(pixelAt(larger, 7, 5), 0xFF000507u);
  EXPECT_EQ(pixelAt(larger, 8, 0), raster::kMaskColour);  // beyond the bitmap: untouched
  EXPECT_EQ(pixelAt(larger, 0, 6), raster::kMaskColour);
}

TEST_F(BmpFiles, FilesThatCannotBeUsedGiveTheirCodeAndLeaveTheImage) {
  Image good = raster::makeImage(4, 4);
  ASSERT_TRUE(raster::writeBmp(good, path("good.bmp")));
  std::ifstream in(path("good.bmp"), std::ios::binary);
  std::vector<uint8_t> valid((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  auto withSize = [&](int32_t w, int32_t h) { return vexlo_test::withHeaderSize(valid, w, h); };
  writeBytes("empty.bmp", {});
  writeBytes("text.bmp", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  writeBytes("truncated.bmp", std::vector<uint8_t>(valid.begin(), valid.begin() + 60));
  writeBytes("header-only.bmp", std::vector<uint8_t>(valid.begin(), valid.begin() + 20));
  writeBytes("enormous.bmp", withSize(1 << 30, 1 << 30));
  writeBytes("wide.bmp", withSize(100000, 4));
  writeBytes("zero.bmp", withSize(0, 4));
  fs::create_directories(dir_ / "folder.bmp");

  const std::pair<const char*, int> cases[] = {
      {"missing.bmp", raster::kBmpCannotOpen},     {"folder.bmp", raster::kBmpCannotOpen},
      {"empty.bmp", raster::kBmpNotReadable},      {"text.bmp", raster::kBmpNotReadable},
      {"truncated.bmp", raster::kBmpNotReadable},  {"header-only.bmp", raster::kBmpNotReadable},
      {"enormous.bmp", raster::kBmpNotReadable},   {"wide.bmp", raster::kBmpNotReadable},
      {"zero.bmp", raster::kBmpNotReadable},
  };
  for (auto [name, expected] : cases) {
    Image img = raster::makeImage(4, 4);
    img.pixels[5] = 0x12345678;
    const std::vector<Colour> before = img.pixels;
    EXPECT_EQ(raster::loadBmpInto(img, path(name)), expected) << name;
    EXPECT_EQ(img.pixels, before) << name;
    EXPECT_EQ(img.width, 4);
  }
}

}  // namespace
