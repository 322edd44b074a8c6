#include "soak_checks.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "icons.h"
#include "support/shape_helpers.h"

#if defined(__SANITIZE_ADDRESS__)
// From AddressSanitizer's allocator interface (GCC ships no header for it).
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#endif

namespace vexlo_soak {
namespace {

// How long a message stands: 360 frames in which the panel is shown
// (editor/messages.h).
constexpr double kMessageFrames = 360.0;
constexpr int32_t kHistoryCapacity = vexlo::kHistorySlots - 1;

bool isFlag(int32_t v) { return v == 0 || v == 1; }

std::string fieldOutOfRange(const char* name, double value) {
  std::ostringstream out;
  out.precision(17);
  out << name << " is " << value << ", outside its range";
  return out.str();
}

using vexlo_test::sameBits;

}  // namespace

BeforeFrame rememberBefore(const vexlo::EditorState& s) {
  BeforeFrame b;
  b.selectedVertex = s.selectedVertex;
  b.vertexCount = s.workingPolygon.vertexCount;
  b.interfaceHidden = s.interfaceHidden;
  b.messageFrames = s.messageFrames;
  b.messageText = s.messageText;
  return b;
}

std::string checkPolygon(const kestrum::Polygon& shape, const std::string& name) {
  const int32_t n = shape.vertexCount;
  if (n < 0) return name + " has a negative vertex count " + std::to_string(n);
  if ((shape.vertices == nullptr) != (n == 0)) {
    return name + (n == 0 ? " holds an array but no vertices" : " has " + std::to_string(n) + " vertices but no array");
  }
  if (n == 0) return std::string();
  // Read the last record: a shorter array is an overflow AddressSanitizer reports.
  volatile double last = shape.vertices[n - 1].x;
  (void)last;
#if defined(__SANITIZE_ADDRESS__)
  if (!__sanitizer_get_ownership(shape.vertices)) return name + "'s array is not the start of an allocation";
  const size_t bytes = __sanitizer_get_allocated_size(shape.vertices);
  if (bytes != static_cast<size_t>(n) * sizeof(kestrum::Vertex)) {
    return name + "'s array has " + std::to_string(bytes) + " bytes for " + std::to_string(n) + " vertices";
  }
#endif
  return std::string();
}

std::string checkState(const vexlo::EditorState& s, const BeforeFrame& before, bool dialogue) {
  std::string e = checkPolygon(s.workingPolygon, "the working shape");
  if (e.empty()) e = checkPolygon(s.comparePolygon, "the compare shape");
  for (int k = 0; e.empty() && k < vexlo::kHistorySlots; ++k) {
    e = checkPolygon(s.historySlots[k], "history slot " + std::to_string(k));
  }
  if (!e.empty()) return e;
  if (s.historySlots[0].vertexCount != 0) return "history slot 0, which is never used, holds vertices";

  // Images: pixels for their size; a loaded backdrop is kept one column and
  // one row larger than the bitmap; the icon sheets stay as loaded.
  const struct {
    const char* name;
    const raster::Image& image;
  } images[] = {{"the backdrop", s.spriteImage}, {"icon sheet 1", s.iconSheet1}, {"icon sheet 2", s.iconSheet2}};
  for (const auto& i : images) {
    if (i.image.width < 0 || i.image.height < 0 ||
        i.image.pixels.size() != static_cast<size_t>(i.image.width) * static_cast<size_t>(i.image.height)) {
      return std::string(i.name) + " has " + std::to_string(i.image.pixels.size()) + " pixels for " +
             std::to_string(i.image.width) + " x " + std::to_string(i.image.height);
    }
  }
  if (s.spriteWidth > 0 && (s.spriteImage.width != s.spriteWidth + 1 || s.spriteImage.height != s.spriteHeight + 1)) {
    return "the backdrop image is " + std::to_string(s.spriteImage.width) + " x " +
           std::to_string(s.spriteImage.height) + " for a bitmap of " + std::to_string(s.spriteWidth) + " x " +
           std::to_string(s.spriteHeight);
  }
  if (s.iconSheet1.width != 306 || s.iconSheet1.height != 57 || s.iconSheet2.width != 30 ||
      s.iconSheet2.height != 138) {
    return "an icon sheet changed its size";
  }

  // History: at most 30 snapshots, the cursor on one of them.
  if (s.historyCount < 0 || s.historyCount > kHistoryCapacity) return fieldOutOfRange("historyCount", s.historyCount);
  if (s.historyCursor < 1 || s.historyCursor > std::max(s.historyCount, 1)) {
    return "historyCursor is " + std::to_string(s.historyCursor) + " with " + std::to_string(s.historyCount) +
           " snapshots";
  }

  // The selection is -1 or a vertex, or a stale number the editor keeps on
  // purpose: New and loading a shape leave it as it was, an empty shape
  // starts (and PgUp wraps) at 0, and removing with a stale selection
  // lowers it by one. Every use checks it first. What must not happen is a
  // selection that grows past the last vertex, except when the frame first
  // selected a vertex of the shape it started with (a click adds one, PgUp
  // steps) and then New or a load shrank the shape.
  const int32_t count = s.workingPolygon.vertexCount;
  const int32_t sel = s.selectedVertex;
  if (sel < -1) return "the selected vertex is " + std::to_string(sel);
  const bool shrunkAfterSelecting = dialogue && sel <= before.vertexCount;
  if (sel > count - 1 && sel > before.selectedVertex && !(sel == 0 && count == 0) && !shrunkAfterSelecting) {
    return "the selected vertex went from " + std::to_string(before.selectedVertex) + " to " + std::to_string(sel) +
           " with " + std::to_string(count) + " vertices";
  }

  // Flags and small ranges.
  const struct {
    const char* name;
    int32_t value;
  } flags[] = {{"editLatch", s.editLatch},         {"toggleLatch", s.toggleLatch},
               {"historyPending", s.historyPending}, {"gridSnap", s.gridSnap},
               {"snapToVertex", s.snapToVertex},   {"insertMode", s.insertMode},
               {"shiftCentreMode", s.shiftCentreMode}, {"interfaceHidden", s.interfaceHidden},
               {"showVertices", s.showVertices},   {"spriteVisible", s.spriteVisible},
               {"closeRequested", s.closeRequested}, {"penUpNext", s.penUpNext}};
  for (const auto& f : flags) {
    if (!isFlag(f.value)) return fieldOutOfRange(f.name, f.value);
  }
  if (s.insertMode == 1 && s.shiftCentreMode == 1) return "insert mode and shift-centre mode are both on";
  if (s.gridFactor != 1 && s.gridFactor != 5 && s.gridFactor != 10) return fieldOutOfRange("gridFactor", s.gridFactor);
  if (s.backgroundMode != 1 && s.backgroundMode != 2) return fieldOutOfRange("backgroundMode", s.backgroundMode);
  if (s.hoveredIcon < 0 || s.hoveredIcon > vexlo::iconNumber(vexlo::Icon::blocked)) return fieldOutOfRange("hoveredIcon", s.hoveredIcon);

  // Colour and alpha: the alpha is the selected colour's, and "none" means pen up.
  if (!(s.alphaValue >= 0.0 && s.alphaValue <= 255.0)) return fieldOutOfRange("alphaValue", s.alphaValue);
  if (s.penUpNext != (s.selectedColour == 0 ? 1 : 0)) return "penUpNext disagrees with the selected colour";
  if (s.selectedColour != 0 &&
      (s.selectedColour >> 24) != (static_cast<uint32_t>(std::lround(s.alphaValue)) & 0xFFu)) {
    return "the selected colour's alpha is not alphaValue";
  }

  // The view: zoom never below 1.
  const kestrum::Polygon& view = s.workingPolygon;
  if (!(view.scale >= 1.0) || !std::isfinite(view.scale)) return fieldOutOfRange("the zoom", view.scale);
  if (!std::isfinite(view.angle)) return fieldOutOfRange("the angle", view.angle);

  // The message line counts down once in each frame the panel is drawn, or
  // starts again at 360.
  const double expected = before.interfaceHidden == 0 && before.messageFrames > 0.0 ? before.messageFrames - 1.0
                                                                                    : before.messageFrames;
  if (s.messageFrames != expected && s.messageFrames != kMessageFrames) {
    return "the message line went from " + std::to_string(before.messageFrames) + " to " +
           std::to_string(s.messageFrames) + " frames";
  }
  return std::string();
}

MessageSet messageSetInFrame(const vexlo::EditorState& s, const BeforeFrame& before) {
  if (s.messageFrames != kMessageFrames) return MessageSet::no;
  const double expected = before.interfaceHidden == 0 && before.messageFrames > 0.0 ? before.messageFrames - 1.0
                                                                                    : before.messageFrames;
  if (expected != kMessageFrames || s.messageText != before.messageText) return MessageSet::yes;
  return MessageSet::unknown;
}

bool sameShape(const kestrum::Polygon& a, const kestrum::Polygon& b) {
  if (a.vertexCount != b.vertexCount || !sameBits(a.angle, b.angle) || !sameBits(a.scale, b.scale) ||
      !sameBits(a.x, b.x) || !sameBits(a.y, b.y)) {
    return false;
  }
  for (int32_t i = 0; i < a.vertexCount; ++i) {
    const kestrum::Vertex &p = a.vertices[i], &q = b.vertices[i];
    if (!sameBits(p.x, q.x) || !sameBits(p.y, q.y) || p.colour != q.colour || p.penUp != q.penUp) return false;
  }
  return true;
}

std::string describeShape(const kestrum::Polygon& shape) {
  std::ostringstream out;
  out.precision(17);
  out << shape.vertexCount << " vertices, angle " << shape.angle << ", scale " << shape.scale << ", origin ("
      << shape.x << ", " << shape.y << ")";
  for (int32_t i = 0; i < shape.vertexCount && i < 4; ++i) {
    const kestrum::Vertex& v = shape.vertices[i];
    out << (i == 0 ? "; " : ", ") << "(" << v.x << ", " << v.y << ", " << v.colour << ", " << v.penUp << ")";
  }
  if (shape.vertexCount > 4) out << ", ...";
  return out.str();
}

}  // namespace vexlo_soak
