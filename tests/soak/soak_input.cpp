/*
 * Feeds script lines to the scripted device while keeping a replayable text of them and a model of
 * what the device was given. give parses and records a line, then hands it to apply, either at
 * once or from a scheduled callback; recordFrame adds the waits in between. The callbacks hold
 * this object's address, so it must outlive them or the device must be reset first.
 */
#include "soak_input.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "device/scripted.h"
#include "raster/bmp_write.h"
#include "raster/image.h"

namespace vexlo_soak {

namespace script = device::script;
using vexlo::replay::Command;
using vexlo::replay::Op;

void Input::restart(const std::string& header) {
  script_.clear();
  lastWaitAt_ = std::string::npos;
  lastWaitFrames_ = 0;
  frames_ = 0;
  held_.fill(false);
  pointer_ = PointerModel{};
  pendingCloses_ = 0;
  lastCloseAt_ = -1;
  comment(header);
}

// Each line of the text gets its own "# ", so "a\nb" becomes two comment lines. Empty text still
// records one.
void Input::comment(const std::string& text) {
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    record("# " + text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

void Input::record(const std::string& line) {
  script_ += line;
  script_ += '\n';
  // The wait is no longer the last line; if its position were kept, the next recordFrame would cut
  // this line off.
  lastWaitAt_ = std::string::npos;
}

// Three frames in a row leave a single "wait 3", rewritten from "wait 1" and "wait 2". After any
// other line the count starts again at 1.
void Input::recordFrame() {
  ++frames_;
  if (lastWaitAt_ != std::string::npos) {
    script_.resize(lastWaitAt_);
  } else {
    lastWaitFrames_ = 0;
  }
  const size_t at = script_.size();
  ++lastWaitFrames_;
  script_ += "wait " + std::to_string(lastWaitFrames_) + "\n";
  lastWaitAt_ = at;
}

bool Input::held(int scanCode) const {
  return scanCode >= 0 && scanCode < device::scan::kCount && held_[static_cast<size_t>(scanCode)];
}

void Input::give(const std::string& line) {
  // Parsing comes before recording, so a rejected line leaves the script as it was.
  const vexlo::replay::ParsedScript parsed = vexlo::replay::parseScript(line + "\n", "soak");
  if (!parsed.errors.empty()) throw std::logic_error("the soak wrote a bad script line: " + parsed.errors.front());
  if (parsed.commands.size() != 1) throw std::logic_error("the soak wrote no command: \"" + line + "\"");
  const Command& c = parsed.commands.front();
  if (vexlo::replay::runsFrames(c.op) || c.op == Op::expectExit) {
    throw std::logic_error("the soak runs frames itself, not by \"" + line + "\"");
  }
  // A delayed line is recorded when given, not when it takes effect, because its text carries the
  // delay.
  record(line);
  if (c.delayMs >= 0) {
    if (c.op == Op::close) ++pendingCloses_;
    // The command is captured by copy, since the parsed script is gone once give returns. The
    // delay goes from milliseconds to microseconds: 30 becomes 30000.
    script::schedule(script::nowMicros() + c.delayMs * 1000, [this, c] {
      if (c.op == Op::close) --pendingCloses_;
      apply(c);
    });
    return;
  }
  apply(c);
}

// As vexlo-replay applies a command, and noted in the model.
void Input::apply(const Command& c) {
  switch (c.op) {
    case Op::hold:
      for (int k : c.keys) {
        script::holdKey(k);
        held_[static_cast<size_t>(k)] = true;
      }
      break;
    case Op::release:
      for (int k : c.keys) {
        script::releaseKey(k);
        held_[static_cast<size_t>(k)] = false;
      }
      break;
    case Op::releaseAll:
      script::releaseAllKeys();
      held_.fill(false);
      break;
    case Op::press: {
      for (int k : c.keys) {
        script::holdKey(k);
        held_[static_cast<size_t>(k)] = true;
      }
      const std::vector<int> keys = c.keys;
      // The release comes later in virtual time, with its own copy of the keys. It also lets go of
      // a key that was already held before the press.
      script::schedule(script::nowMicros() + vexlo::replay::kPressMs * 1000, [this, keys] {
        for (int k : keys) {
          script::releaseKey(k);
          held_[static_cast<size_t>(k)] = false;
        }
      });
      break;
    }
    case Op::pointer:
      script::setPointer(c.x, c.y, c.buttons);
      pointer_ = PointerModel{c.x, c.y, c.buttons};
      break;
    case Op::outside:
      script::pointerOutside();
      pointer_ = PointerModel{};
      break;
    case Op::type: script::typeLine(c.text, c.enterHeld); break;
    case Op::close:
      script::requestClose();
      // Taken on arrival, so a delayed close notes its later time.
      lastCloseAt_ = script::nowMicros();
      break;
    case Op::shot: {
      // As the replay tool writes a BMP screenshot.
      const std::filesystem::path path = c.text;
      // The result is not looked at here; a screenshot that cannot be written throws below.
      std::error_code ec;
      if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
      if (!raster::writeBmp(raster::screen(), c.text)) throw std::runtime_error("could not write " + c.text);
      break;
    }
    default: break;
  }
}

}  // namespace vexlo_soak
