// Replay scripts: the text a replay is driven by, read into a list of
// commands before anything runs. The format is described in README.md next
// to this file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexlo::replay {

// The longest a script may run, in frames, and the furthest an input may be
// scheduled ahead, in virtual milliseconds: limits that only catch typos.
inline constexpr int64_t kMaxFrames = 1'000'000;
inline constexpr int64_t kMaxDelayMs = 3'600'000;

// How long "press" holds its keys, in virtual milliseconds: less than one
// frame period, so exactly one frame start sees the key, while a question
// polling every millisecond sees it go down and up.
inline constexpr int64_t kPressMs = 10;

enum class Op {
  frame,       // run frames until `frames` frames have run in all
  wait,        // run `frames` frames
  click,       // pointer at (x, y) with `buttons` for one frame, released for one frame
  hold,        // keys down
  release,     // keys up
  releaseAll,  // every key up
  press,       // keys down now, up kPressMs later
  pointer,     // pointer at (x, y) with `buttons`
  outside,     // pointer outside the window
  type,        // a typed line for the next prompt
  close,       // the window's close button
  shot,        // screenshot into `text`
  expectExit,  // the editor must have quit by now
};

struct Command {
  int line = 0;  // 1-based line of the script
  Op op = Op::wait;
  // For an input given with "after": virtual milliseconds from the moment
  // the command is reached until the input happens. -1: at once.
  int64_t delayMs = -1;
  int64_t frames = 0;
  std::vector<int> keys;  // PC set 1 scan codes
  int x = 0;
  int y = 0;
  int buttons = 0;
  std::string text;       // type: the line; shot: the file name
  bool enterHeld = true;  // type: false for "type-no-enter"
};

struct ParsedScript {
  std::vector<Command> commands;
  // "name:line: message", one per faulty line, in line order. A script with
  // errors must not be run.
  std::vector<std::string> errors;
  int64_t frames = 0;  // frames the script runs if the editor never quits
};

// Reads a whole script; `name` is used in the error messages.
ParsedScript parseScript(std::string_view text, std::string_view name);

// The scan code of a key name (case-insensitive), or -1 for an unknown name.
int keyCode(std::string_view name);

// Whether an operation runs frames (and so cannot be scheduled with "after").
bool runsFrames(Op op);

}  // namespace vexlo::replay
