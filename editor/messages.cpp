/*
 * Stores a message and restarts its 360-frame countdown, so a newer text replaces one still being
 * shown.
 */
#include "messages.h"

#include <utility>

namespace vexlo {
namespace {

constexpr double kMessageFrames = 360.0;

}  // namespace

void showMessage(EditorState& state, std::string text) {
  state.messageText = std::move(text);
  state.messageFrames = kMessageFrames;
}

void reportOutOfMemory(EditorState& state) { showMessage(state, kNotEnoughMemory); }

}  // namespace vexlo
