// Invariants of the editor state, checked after every frame of the soak.
// Each check returns an empty string when it holds and otherwise what is
// wrong, in words that fit a failure report.
#pragma once

#include <cstdint>
#include <string>

#include "editor_state.h"

namespace vexlo_soak {

// The few fields a check compares with their values before the frame.
struct BeforeFrame {
  int32_t selectedVertex = 0;
  int32_t vertexCount = 0;
  int32_t interfaceHidden = 0;
  double messageFrames = 0.0;
  std::string messageText;
};

BeforeFrame rememberBefore(const vexlo::EditorState& state);

// A shape's record pairing: the count is never negative, the array is null
// exactly when the count is 0, and it holds the count's records (its last
// record is read, so AddressSanitizer catches a shorter array; in a build
// with AddressSanitizer the allocation's size is compared as well).
std::string checkPolygon(const kestrum::Polygon& shape, const std::string& name);

// Every shape of the state, the history counters, the selection and the
// other fields whose ranges the editor keeps. dialogue: a question or
// prompt opened in the frame (so New or a load may have shrunk the shape).
std::string checkState(const vexlo::EditorState& state, const BeforeFrame& before, bool dialogue);

// Whether the message line was set during the frame; false when that cannot
// be told (a hidden panel does not count the message down, so the same
// message set again looks like one left standing).
enum class MessageSet { yes, no, unknown };
MessageSet messageSetInFrame(const vexlo::EditorState& state, const BeforeFrame& before);

// Bit for bit: vertices, angle, scale and origin.
bool sameShape(const kestrum::Polygon& a, const kestrum::Polygon& b);
std::string describeShape(const kestrum::Polygon& shape);

}  // namespace vexlo_soak
