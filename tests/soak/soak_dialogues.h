// Answers for the questions and prompts a frame may open.
//
// A question or prompt waits inside its frame, so its answer must be in the
// script before the frame runs: a line queued with "type" or an input
// scheduled with "after". Before each frame the soak works out which
// dialogues the frame can open (from the keys held, the pointer, the icon
// the frame will find under it and a pending close request, as the command
// phase will) and schedules one answer for each. Answers are chosen so that
// one given for a dialogue that does not open is harmless: a typed line
// waits in the queue for a later prompt, Y does nothing outside a question,
// and N is pressed only between frame starts, where no frame sees it as the
// New command.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "editor_state.h"
#include "icons.h"
#include "soak_answers.h"
#include "soak_input.h"
#include "soak_random.h"

namespace vexlo_soak {

struct Forecast {
  int questions = 0;         // New and Quit questions the frame may ask
  std::vector<vexlo::Icon> prompts;  // icons of the prompt commands that may run, in their order
  // Scaling or undo/redo may act after a save in the same frame, so the
  // working shape at the end of the frame need not be what was saved.
  bool shapeMayChangeAfterSave = false;
};

// The icon hoverIcons will leave in hoveredIcon for the pointer at (x, y).
int iconUnderPointer(const vexlo::EditorState& state, int x, int y);

// previousFrameStart: the virtual time the previous frame started (a close
// that reached the device since then may be asked about in this frame).
Forecast forecastDialogues(const vexlo::EditorState& state, const Input& input, int64_t previousFrameStart);

// How the next question should be answered when the soak wants something
// in particular (such as yes to New when the shape has grown too large).
enum class Wish { any, yes };

// Gives the answers for the forecast as script lines; files() tells the
// files the folder holds (asked only when there is a prompt to answer).
void answerDialogues(const Forecast& forecast, Input& input, Random& random,
                     const std::function<KnownFiles()>& files, Wish wish);

// A delay in whole milliseconds, at least `from`, at which a press of N
// (held for the replay tool's press time) reaches no frame start: frames
// start 1 ms after each 60 Hz retrace.
int64_t delayClearOfFrameStarts(int64_t nowMicros, int64_t from);

}  // namespace vexlo_soak
