// A test fixture that starts the real editor on the scripted device, in a
// fresh working directory holding icon sheets written by the test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "device/scripted.h"
#include "editor_state.h"
#include "frame.h"
#include "raster/bmp_write.h"
#include "raster/draw.h"
#include "startup.h"

namespace vexlo_test {

// Sheet pictures with a recognisable pattern: pixel (x, y) gets a colour
// made of its coordinates and the sheet number, except mask-coloured
// squares at cells' corners so transparency can be checked.
inline raster::Image patternSheet(int width, int height, uint32_t sheet) {
  raster::Image img = raster::makeImage(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      img.pixels[static_cast<size_t>(y) * width + x] =
          (x % 27 == 0 || y % 27 == 0) ? raster::kMaskColour
                                       : 0xFF000000u | sheet << 16 | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x);
  return img;
}

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("vexlo_editor_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    device::script::reset();
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  void writeSheets(bool first = true, bool second = true) {
    if (first) {
      ASSERT_TRUE(raster::writeBmp(patternSheet(306, 57, 1), vexlo::kIconSheet1File));
    }
    if (second) {
      ASSERT_TRUE(raster::writeBmp(patternSheet(30, 138, 2), vexlo::kIconSheet2File));
    }
  }

  // Writes both sheets and starts the editor; fails the test if start-up does.
  void startEditor() {
    writeSheets();
    state_ = std::make_unique<vexlo::EditorState>();
    const vexlo::FatalError e = vexlo::startUp(*state_);
    ASSERT_EQ(e.number, 0) << vexlo::fatalReport(e);
  }

  vexlo::FrameOutcome frame() { return vexlo::runFrame(*state_); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(frame(), vexlo::FrameOutcome::running);
  }

  // Input helpers: a state held for whole frames.
  void pointer(int x, int y, int buttons = 0) { device::script::setPointer(x, y, buttons); }
  // Presses the left button at (x, y) for one frame, releases it for one.
  void click(int x, int y, int buttons = 1) {
    pointer(x, y, buttons);
    frames(1);
    pointer(x, y, 0);
    frames(1);
  }
  // Holds a key for n frames, then releases it for one frame.
  void holdKeyFor(int scanCode, int n) {
    device::script::holdKey(scanCode);
    frames(n);
    device::script::releaseKey(scanCode);
    frames(1);
  }
  void addVertexAt(double x, double y, uint32_t colour = 0xFFFFFFFF, int32_t penUp = 0) {
    kestrum::ADDVERTEX(state_->workingPolygon, x, y, colour, penUp, 1);
  }
  const kestrum::Vertex& vertex(int i) const { return state_->workingPolygon.vertices[i]; }

  std::unique_ptr<vexlo::EditorState> state_;
  std::filesystem::path dir_;

 private:
  std::filesystem::path previous_;
  static inline int counter_ = 0;
};

}  // namespace vexlo_test

namespace vexlo_test {

// The pixels a text leaves on a background, drawn into a scratch image.
inline raster::Image textPicture(const std::string& text, uint32_t colour, uint32_t background) {
  raster::Image img = raster::makeImage(static_cast<int>(text.size()) * 8, 8);
  std::fill(img.pixels.begin(), img.pixels.end(), background);
  raster::drawText(&img, 0, 0, text, colour);
  return img;
}

// Whether the screen shows exactly this text at (x, y) on the background,
// with a blank cell after it unless told otherwise (so a longer text would
// not pass).
inline ::testing::AssertionResult screenShowsText(int x, int y, const std::string& text, uint32_t colour,
                                                  uint32_t background, bool blankAfter = true) {
  const raster::Image expected = textPicture(blankAfter ? text + " " : text, colour, background);
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < expected.width; ++col) {
      const uint32_t got = raster::readPixel(nullptr, static_cast<float>(x + col), static_cast<float>(y + row));
      const uint32_t want = expected.pixels[static_cast<size_t>(row) * expected.width + col];
      if (x + col < 640 && got != want) {
        return ::testing::AssertionFailure() << "\"" << text << "\" at (" << x << ", " << y << "): pixel (" << x + col
                                             << ", " << y + row << ") is " << std::hex << got << ", expected " << want;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline uint32_t screenAt(int x, int y) {
  return raster::readPixel(nullptr, static_cast<float>(x), static_cast<float>(y));
}

}  // namespace vexlo_test

namespace vexlo_test {

// Presses a key once the running frame has waited this long (virtual time),
// as a user answering a question would.
inline void pressLater(int scanCode, int64_t afterMicros = 100'000) {
  device::script::schedule(device::script::nowMicros() + afterMicros, [scanCode] { device::script::holdKey(scanCode); });
}

// Types a line once the running frame has waited this long.
inline void typeLater(const std::string& text, int64_t afterMicros = 50'000) {
  device::script::schedule(device::script::nowMicros() + afterMicros, [text] { device::script::typeLine(text); });
}

}  // namespace vexlo_test
