#include "title.h"

#include <cstring>
#include <filesystem>

#include "device/device.h"

namespace vexlo {
namespace {

// FNV-1a over 64-bit words: cheap enough to run over every vertex in every
// frame, and an edit that hashes to the old value would only hide the mark.
constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;

uint64_t mix(uint64_t hash, uint64_t word) { return (hash ^ word) * kPrime; }

uint64_t bitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The name the title shows: a dropped file or a typed path shows only its
// last component.
std::string shownName(const std::string& workingFile) {
  const std::string last = std::filesystem::path(workingFile).filename().string();
  return last.empty() ? workingFile : last;
}

}  // namespace

uint64_t shapeDigest(const kestrum::Polygon& shape) {
  if (shape.vertexCount <= 0 || shape.vertices == nullptr) return 0;
  uint64_t hash = mix(kOffsetBasis, static_cast<uint64_t>(shape.vertexCount));
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    const kestrum::Vertex& v = shape.vertices[i];
    hash = mix(hash, bitsOf(v.x));
    hash = mix(hash, bitsOf(v.y));
    hash = mix(hash, static_cast<uint64_t>(v.colour) << 32 | static_cast<uint32_t>(v.penUp));
  }
  return hash == 0 ? 1 : hash;  // 0 stays the empty shape's
}

void markShapeStored(EditorState& state) {
  state.storedShapeDigest = shapeDigest(state.workingPolygon);
  state.shapeEdited = 0;
  state.editCheckCount = state.workingPolygon.vertexCount;
  state.editCheckDue = 0;
}

void checkShapeEdited(EditorState& state) {
  const bool countChanged = state.workingPolygon.vertexCount != state.editCheckCount;
  if (!countChanged && state.editCheckDue == 0) return;
  state.shapeEdited = shapeDigest(state.workingPolygon) != state.storedShapeDigest ? 1 : 0;
  state.editCheckCount = state.workingPolygon.vertexCount;
  state.editCheckDue = 0;
}

std::string windowTitle(const EditorState& state) {
  std::string title = "Vexlo";
  if (!state.workingFile.empty()) title += " \u2014 " + shownName(state.workingFile);
  if (state.shapeEdited != 0) title += " *";
  return title;
}

void showTitle(EditorState& state) {
  checkShapeEdited(state);
  device::setTitle(windowTitle(state));
}

}  // namespace vexlo
