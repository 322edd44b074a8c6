// Running out of memory while making images and loading bitmaps: nothing
// throws, nothing changes, and the editor says so. Memory is made to run out
// on purpose: this program replaces operator new (allocation_probe), and
// SDL2's allocator through SDL_SetMemoryFunctions, so that allocations from a
// chosen size on fail while a test asks for it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "allocation_probe.h"
#include "backdrop.h"
#include "bmp_fixtures.h"
#include "device/scancodes.h"
#include "editor_fixture.h"
#include "messages.h"
#include "raster/bmp.h"
#include "raster/bmp_write.h"
#include "raster/image.h"

namespace {

constexpr size_t kNoLimit = SIZE_MAX;

// SDL2's allocations of at least this many bytes fail (C++ allocations go
// through allocation_probe); SDL's failures are counted.
std::atomic<size_t> gSdlLimit{kNoLimit};
std::atomic<int> gSdlRefused{0};

using vexlo_test::EditorTest;
using vexlo_test::typeLater;
namespace scan = device::scan;

// SDL2's allocator, failing from gSdlLimit on; otherwise SDL's own.
SDL_malloc_func sdlMalloc;
SDL_calloc_func sdlCalloc;
SDL_realloc_func sdlRealloc;
SDL_free_func sdlFree;

bool sdlRefuses(size_t n) {
  if (n < gSdlLimit.load()) return false;
  ++gSdlRefused;
  return true;
}
void* SDLCALL limitedMalloc(size_t n) { return sdlRefuses(n) ? nullptr : sdlMalloc(n); }
void* SDLCALL limitedCalloc(size_t count, size_t n) {
  const bool tooMany = n != 0 && count > SIZE_MAX / n;
  return tooMany || sdlRefuses(count * n) ? nullptr : sdlCalloc(count, n);
}
void* SDLCALL limitedRealloc(void* p, size_t n) { return sdlRefuses(n) ? nullptr : sdlRealloc(p, n); }

// Installs the limited allocator for SDL2 once, for the whole program: it
// hands every block SDL asks for to SDL's own allocator, so blocks made
// before and after free alike.
void limitSdlAllocations() {
  static const bool installed = [] {
    SDL_GetMemoryFunctions(&sdlMalloc, &sdlCalloc, &sdlRealloc, &sdlFree);
    return SDL_SetMemoryFunctions(limitedMalloc, limitedCalloc, limitedRealloc, sdlFree) == 0;
  }();
  ASSERT_TRUE(installed);
}

// Allocations from the given sizes on fail while this lives.
struct MemoryLimits {
  MemoryLimits(size_t newLimit, size_t sdlLimit) {
    gSdlRefused = 0;
    allocation_probe::failFrom(newLimit == kNoLimit ? 0 : newLimit);
    gSdlLimit = sdlLimit;
  }
  ~MemoryLimits() {
    allocation_probe::failFrom(0);
    gSdlLimit = kNoLimit;
  }
};

constexpr size_t kMegabyte = size_t{1} << 20;

void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A 200 x 200 bitmap of one colour: its image takes 160 kB, SDL's surfaces
// for it 120 kB and more.
raster::Image plainPicture(uint32_t colour) {
  raster::Image img = raster::makeImage(200, 200);
  std::fill(img.pixels.begin(), img.pixels.end(), colour);
  return img;
}

TEST(MakeImage, GivesAnEmptyImageWhenThePixelsCannotBeAllocated) {
  MemoryLimits limits(100 * 1024, kNoLimit);
  raster::Image img;
  EXPECT_NO_THROW(img = raster::makeImage(200, 200));
  EXPECT_EQ(img.width, 0);
  EXPECT_EQ(img.height, 0);
  EXPECT_TRUE(img.pixels.empty());
  const raster::Image small = raster::makeImage(100, 100);  // 40 kB: within the limit
  EXPECT_EQ(small.width, 100);
  EXPECT_EQ(small.pixels.size(), 10000u);
}

class LoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    limitSdlAllocations();
    path_ = testing::TempDir() + "vexlo_oom_" + std::to_string(::getpid()) + ".bmp";
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_F(LoadingTest, SdlRunningOutOfMemoryIsToldApartAndLeavesTheImage) {
  ASSERT_TRUE(raster::writeBmp(plainPicture(0xFF336699), path_));
  std::ifstream in(path_, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  raster::Image img = raster::makeImage(200, 200);
  img.pixels[7] = 0x12345678;
  const std::vector<raster::Colour> before = img.pixels;
  {
    MemoryLimits limits(kNoLimit, 64 * 1024);
    EXPECT_EQ(raster::loadBmpInto(img, path_), raster::kBmpNoMemory);
    EXPECT_EQ(raster::loadBmpBytesInto(img, bytes.data(), bytes.size()), raster::kBmpNoMemory);
  }
  EXPECT_EQ(img.pixels, before);
  // With memory back, the same file loads.
  EXPECT_EQ(raster::loadBmpInto(img, path_), raster::kBmpLoaded);
  EXPECT_EQ(img.pixels[7], 0xFF336699u);
}

TEST_F(LoadingTest, AForgedHeaderIsRefusedBeforeAnythingLargeIsAllocated) {
  // 354 bytes claiming 16,383 x 16,383 pixels: without the header check SDL
  // would ask for 800 MB first, and fail for want of memory here.
  writeBytes(path_, vexlo_test::forgedHugeBitmap());
  raster::Image img = raster::makeImage(4, 4);
  MemoryLimits limits(kMegabyte, kMegabyte);
  EXPECT_EQ(raster::loadBmpInto(img, path_), raster::kBmpNotReadable);
  EXPECT_EQ(gSdlRefused + allocation_probe::refusals(), 0);  // nothing of a megabyte or more was asked for
}

class BackdropMemoryTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    limitSdlAllocations();
  }
  void load(const std::string& name) {
    typeLater(name);
    holdKeyFor(scan::kF7, 1);
  }
  // A 30 x 30 backdrop, hidden or shown, to be left as it is.
  void loadFirstBackdrop(bool visible) {
    raster::Image img = raster::makeImage(30, 30);
    std::fill(img.pixels.begin(), img.pixels.end(), 0xFF123456u);
    ASSERT_TRUE(raster::writeBmp(img, "first.bmp"));
    load("first.bmp");
    ASSERT_EQ(state_->spriteWidth, 30);
    if (!visible) holdKeyFor(scan::kF8, 1);
    ASSERT_EQ(state_->spriteVisible, visible ? 1 : 0);
  }
  void expectFirstBackdrop(bool visible, const std::string& why) {
    EXPECT_EQ(state_->spriteVisible, visible ? 1 : 0) << why;
    EXPECT_EQ(state_->spriteWidth, 30) << why;
    EXPECT_EQ(state_->spriteHeight, 30) << why;
    EXPECT_EQ(state_->spriteImage.width, 31) << why;
    EXPECT_EQ(state_->spriteImage.height, 31) << why;
    EXPECT_EQ(state_->spriteImage.pixels[0], 0xFF123456u) << why;
  }
};

TEST_F(BackdropMemoryTest, ReportsRunningOutOfMemoryAndKeepsTheBackdrop) {
  startEditor();
  ASSERT_TRUE(raster::writeBmp(plainPicture(0xFF00AA00), "big.bmp"));
  struct Case {
    const char* what;
    size_t newLimit;  // the image of 201 x 201 pixels takes 161,604 bytes
    size_t sdlLimit;  // SDL's surfaces take 120,000 bytes and more
  };
  const Case cases[] = {{"the image cannot be made", 100 * 1024, kNoLimit},
                        {"SDL cannot decode", kNoLimit, 64 * 1024}};
  for (const Case& c : cases) {
    for (bool visible : {false, true}) {
      const std::string why = std::string(c.what) + (visible ? ", shown" : ", hidden");
      loadFirstBackdrop(visible);
      state_->messageText.clear();
      {
        MemoryLimits limits(c.newLimit, c.sdlLimit);
        load("big.bmp");
      }
      EXPECT_EQ(state_->messageText, vexlo::kNotEnoughMemory) << why;
      expectFirstBackdrop(visible, why);
      // LOAD_BMPSPRITE hands back nothing, as for any failure.
      raster::Image sprite = raster::makeImage(2, 2);
      {
        MemoryLimits limits(c.newLimit, c.sdlLimit);
        vexlo::LOAD_BMPSPRITE("big.bmp", sprite);
      }
      EXPECT_EQ(sprite.width, 0) << why;
      EXPECT_TRUE(sprite.pixels.empty()) << why;
    }
  }
  // With memory back, the bitmap loads.
  state_->messageText.clear();
  load("big.bmp");
  EXPECT_EQ(state_->spriteWidth, 200);
  EXPECT_EQ(state_->spriteVisible, 1);
  EXPECT_EQ(state_->messageText, "");
}

TEST_F(BackdropMemoryTest, AForgedHeaderIsRefusedNotReportedAsOutOfMemory) {
  startEditor();
  loadFirstBackdrop(false);
  writeBytes("forged.bmp", vexlo_test::forgedHugeBitmap());
  state_->messageText.clear();
  {
    MemoryLimits limits(kMegabyte, kMegabyte);
    load("forged.bmp");
    EXPECT_EQ(gSdlRefused + allocation_probe::refusals(), 0);  // nothing of a megabyte or more was asked for
  }
  EXPECT_EQ(state_->messageText, "");
  expectFirstBackdrop(false, "forged");
}

}  // namespace
