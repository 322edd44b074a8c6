// The canvas device: <device/device.h> in a browser page, built with
// Emscripten. The page's script (canvas_device.js) keeps the input state:
// held keys by scan code and the pointer, written straight into the
// records below, and queues of typed keys and dropped files. The editor's
// blocking calls (waiting for the retrace, sleeping, reading a line) yield to
// the browser through Asyncify, so the page stays alive while the editor
// waits, and frames are paced by the browser's animation frames.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/scancodes.h"
#include "raster/console.h"
#include "raster/image.h"

extern "C" {
// canvas_device.js
void vexlo_canvas_open(uint8_t* heldKeys, int32_t* pointer, uint32_t* inputReads);
void vexlo_canvas_close();
void vexlo_canvas_present(const uint8_t* rgba, int width, int height);
void vexlo_canvas_set_title(const char* title);
void vexlo_canvas_wait_frame();
void vexlo_canvas_sleep(int milliseconds);
void vexlo_canvas_wait_input(int timeoutMs);
void vexlo_canvas_start_line();
int vexlo_canvas_take_line_key();
int vexlo_canvas_take_close_request();
int vexlo_canvas_take_drop(char* path, int capacity);
}

namespace device {
namespace {

// Longest line readLine returns, as on the desktop.
constexpr size_t kMaxLineLength = 4096;
// Keys of a line as the page queues them: a printable character's code, or
// one of these.
constexpr int kLineBackspace = -2;
constexpr int kLineEnter = -3;
constexpr int kLineNone = -1;

struct Canvas {
  bool open = false;
  std::array<uint8_t, scan::kCount> held{};  // written by the page: 1 while held
  std::array<int32_t, 3> pointer{-1, -1, -1};  // x, y, buttons; -1 while outside
  // How often the editor has read keys or the pointer: the page holds back
  // the release of a key or button that no read has seen yet.
  uint32_t inputReads = 0;
  std::vector<uint8_t> rgba;  // the screen in the canvas's byte order
  std::string title;
  // The Enter that ended a line counts as held until the editor next waits,
  // however soon the page saw it released: the prompt checks it.
  bool enterHeldAfterRead = false;
};

Canvas& canvas() {
  static Canvas c;
  return c;
}

// Shows the screen image: its colour words become the canvas's bytes, opaque
// (the screen's alpha bytes are no transparency).
void present() {
  Canvas& c = canvas();
  const raster::Image& screen = raster::screen();
  const size_t count = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
  if (!c.open || screen.pixels.size() != count) return;
  c.rgba.resize(count * 4);
  uint8_t* out = c.rgba.data();
  for (raster::Colour word : screen.pixels) {
    out[0] = static_cast<uint8_t>(word >> 16);
    out[1] = static_cast<uint8_t>(word >> 8);
    out[2] = static_cast<uint8_t>(word);
    out[3] = 0xFF;
    out += 4;
  }
  vexlo_canvas_present(c.rgba.data(), screen.width, screen.height);
}

}  // namespace

bool open(std::string* why) {
  Canvas& c = canvas();
  if (c.open) return true;
  c.held.fill(0);
  c.pointer = {-1, -1, -1};
  c.title = "Vexlo";
  vexlo_canvas_open(c.held.data(), c.pointer.data(), &c.inputReads);
  c.open = true;
  if (why != nullptr) why->clear();
  return true;
}

void close() {
  Canvas& c = canvas();
  if (!c.open) return;
  c.open = false;
  vexlo_canvas_close();
}

// A page cannot move the system pointer; it only hides it over the canvas
// (the page's style), and the editor draws its own cross-hair.
void placePointer(int, int) {}

PointerState readPointer() {
  Canvas& c = canvas();
  ++c.inputReads;
  return PointerState{c.pointer[0], c.pointer[1], c.pointer[2]};
}

bool keyHeld(int scanCode) {
  ++canvas().inputReads;
  if (scanCode == scan::kEnter && canvas().enterHeldAfterRead) return true;
  if (scanCode < 0 || scanCode >= scan::kCount) return false;
  return canvas().held[static_cast<size_t>(scanCode)] != 0;
}

void lockScreen() {}

void unlockScreen() { present(); }

void waitRetrace() {
  canvas().enterHeldAfterRead = false;
  if (canvas().open) vexlo_canvas_wait_frame();
}

void sleepMs(int milliseconds) {
  canvas().enterHeldAfterRead = false;
  vexlo_canvas_sleep(milliseconds > 0 ? milliseconds : 0);
}

std::string readLine() {
  raster::LineEditor line;
  if (!canvas().open) return line.text();
  // Keys typed before the prompt are not part of the line.
  vexlo_canvas_start_line();
  present();
  for (;;) {
    const int key = vexlo_canvas_take_line_key();
    if (key == kLineNone) {
      // Nothing typed yet: give the page its turn until a key comes.
      vexlo_canvas_wait_input(100);
      continue;
    }
    if (key == kLineEnter) {
      canvas().enterHeldAfterRead = true;
      break;
    }
    if (key == kLineBackspace) {
      if (line.text().empty()) continue;
      line.backspace();
    } else if (key >= 0x20 && key <= 0x7E && line.text().size() < kMaxLineLength) {
      line.type(static_cast<char>(key));
    } else {
      continue;
    }
    present();
  }
  return line.text();
}

// A page has no close button of its own: closing the tab ends everything.
bool takeCloseRequest() { return vexlo_canvas_take_close_request() != 0; }

void setTitle(const std::string& title) {
  Canvas& c = canvas();
  if (c.title == title) return;
  c.title = title;
  vexlo_canvas_set_title(title.c_str());
}

bool takeDroppedFile(std::string* path) {
  std::vector<char> buffer(4096 + 1);
  const int length = vexlo_canvas_take_drop(buffer.data(), static_cast<int>(buffer.size()));
  if (length < 0) return false;
  if (path != nullptr) path->assign(buffer.data(), static_cast<size_t>(length));
  return true;
}

}  // namespace device
