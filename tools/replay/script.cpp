/*
 * Parses a replay script line by line into commands, collecting one message per faulty line
 * instead of stopping at the first. parseScript strips each line and hands it to parseCommand,
 * which splits it with Words; a mistake is thrown as a Fault, and parseScript catches it and puts
 * the script name and line number in front. A running frame total, advanced through framesRun
 * after each accepted command that is not scheduled, lets a "frame" line be checked against the
 * lines above it. A faulty line adds nothing to that total.
 */
#include "script.h"

#include <array>
#include <charconv>
#include <utility>

#include "device/scancodes.h"

namespace vexlo::replay {
namespace {

namespace scan = device::scan;

struct KeyName {
  std::string_view name;
  int code;
};

// The size must match the rows: a larger one would add entries with an empty name and code 0.
// keyCode takes the first match, so a second row with the same name would have no effect.
constexpr std::array<KeyName, 65> kKeys = {{
    {"a", scan::kA},         {"b", scan::kB},         {"c", scan::kC},
    {"d", scan::kD},         {"e", scan::kE},         {"f", scan::kF},
    {"g", scan::kG},         {"h", scan::kH},         {"i", scan::kI},
    {"j", scan::kJ},         {"k", scan::kK},         {"l", scan::kL},
    {"m", scan::kM},         {"n", scan::kN},         {"o", scan::kO},
    {"p", scan::kP},         {"q", scan::kQ},         {"r", scan::kR},
    {"s", scan::kS},         {"t", scan::kT},         {"u", scan::kU},
    {"v", scan::kV},         {"w", scan::kW},         {"x", scan::kX},
    {"y", scan::kY},         {"z", scan::kZ},         {"0", scan::k0},
    {"1", scan::k1},         {"2", scan::k2},         {"3", scan::k3},
    {"4", scan::k4},         {"5", scan::k5},         {"6", scan::k6},
    {"7", scan::k7},         {"8", scan::k8},         {"9", scan::k9},
    {"f1", scan::kF1},       {"f2", scan::kF2},       {"f3", scan::kF3},
    {"f4", scan::kF4},       {"f5", scan::kF5},       {"f6", scan::kF6},
    {"f7", scan::kF7},       {"f8", scan::kF8},       {"f9", scan::kF9},
    {"up", scan::kUp},       {"down", scan::kDown},   {"left", scan::kLeft},
    {"right", scan::kRight}, {"pgup", scan::kPageUp}, {"pgdn", scan::kPageDown},
    {"tab", scan::kTab},     {"enter", scan::kEnter}, {"alt", scan::kAlt},
    {"space", scan::kSpace}, {"escape", scan::kEscape}, {"backspace", scan::kBackspace},
    {"kpplus", scan::kKeypadPlus}, {"kpminus", scan::kKeypadMinus},
    // Spellings people reach for first.
    {"esc", scan::kEscape},  {"pageup", scan::kPageUp}, {"pagedown", scan::kPageDown},
    {"return", scan::kEnter}, {"kp+", scan::kKeypadPlus}, {"kp-", scan::kKeypadMinus},
}};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimFront(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  return s.substr(i);
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Words of a command line, left to right. A word that starts with '#' starts
// a comment that runs to the end of the line.
class Words {
 public:
  explicit Words(std::string_view s) : rest_(s) {}

  // More than a test: it also skips the blanks in front of the next word. A '#' counts only at the
  // start of a word, so "shot a#1.png" names the file a#1.png.
  bool atEnd() {
    rest_ = trimFront(rest_);
    return rest_.empty() || rest_.front() == '#';
  }

  // The next word; empty at the end of the line.
  std::string_view next() {
    if (atEnd()) return {};
    size_t n = 0;
    while (n < rest_.size() && !isBlank(rest_[n])) ++n;
    std::string_view w = rest_.substr(0, n);
    rest_ = rest_.substr(n);
    return w;
  }

  // Everything after the current position, untouched.
  std::string_view raw() const { return rest_; }

 private:
  std::string_view rest_;
};

// A line that failed: the message, without the "name:line: " in front.
struct Fault {
  std::string message;
};

int64_t wholeNumber(std::string_view w, std::string_view what) {
  if (w.empty()) throw Fault{"missing " + std::string(what)};
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  // from_chars takes a minus sign but no plus sign, and stops at the first character that does not
  // fit: "12x" parses as 12 with end at the x, which the second test rejects. A number too large
  // for int64_t fails through ec and gets the same message.
  if (ec != std::errc() || end != w.data() + w.size()) {
    throw Fault{std::string(what) + " must be a whole number, not " + quoted(w)};
  }
  return v;
}

int buttonsValue(std::string_view w) {
  // An absent word means no buttons, which "pointer 10 20" relies on; "click" tests for the absent
  // word itself and uses 1, the left button. Left is 1 and right is 2, so both is their sum, 3.
  if (w.empty() || sameIgnoringCase(w, "none")) return 0;
  if (sameIgnoringCase(w, "left")) return 1;
  if (sameIgnoringCase(w, "right")) return 2;
  if (sameIgnoringCase(w, "both")) return 3;
  if (w.size() == 1 && w[0] >= '0' && w[0] <= '3') return w[0] - '0';
  throw Fault{"unknown buttons " + quoted(w) + ": use left, right, both, none or 0..3"};
}

void noMoreWords(Words& words, std::string_view command) {
  if (!words.atEnd()) throw Fault{"too many arguments for " + quoted(command) + ": " + quoted(words.next())};
}

std::vector<int> keyList(Words& words, std::string_view command) {
  std::vector<int> keys;
  while (!words.atEnd()) {
    const std::string_view w = words.next();
    const int code = keyCode(w);
    if (code < 0) throw Fault{"unknown key " + quoted(w)};
    keys.push_back(code);
  }
  if (keys.empty()) throw Fault{quoted(command) + " needs at least one key"};
  return keys;
}

void position(Words& words, Command& c) {
  const int64_t x = wholeNumber(words.next(), "x");
  const int64_t y = wholeNumber(words.next(), "y");
  // Checked as int64_t, before the casts below could cut a huge number down to one that looks on
  // screen.
  if (x < 0 || x > 639 || y < 0 || y > 479) {
    throw Fault{"(" + std::to_string(x) + ", " + std::to_string(y) +
                ") is off the 640 x 480 screen; \"outside\" moves the pointer out of the window"};
  }
  c.x = static_cast<int>(x);
  c.y = static_cast<int>(y);
}

bool hasImageExtension(std::string_view file) {
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return false;
  // Runs from the last dot to the end, so "a.png.txt" is judged by .txt and refused.
  const std::string_view ext = file.substr(dot);
  return sameIgnoringCase(ext, ".png") || sameIgnoringCase(ext, ".bmp");
}

// Reads one command (the line without its leading blanks) into c. Frame
// numbers are checked against `framesBefore`, the frames run by the lines
// above.
void parseCommand(std::string_view body, Command& c, int64_t framesBefore) {
  Words words(body);
  const std::string_view command = words.next();

  // Command names are matched exactly, in lower case, unlike key and button names.
  if (command == "type" || command == "type-no-enter") {
    c.op = Op::type;
    c.enterHeld = command == "type";
    // The line is the rest after one blank, exactly as written.
    std::string_view text = body.substr(command.size());
    // Drops just the one separator, so a second blank after the command belongs to the text.
    // Taking the text from body instead of words also keeps a '#' and trailing blanks.
    if (!text.empty()) text.remove_prefix(1);
    c.text = std::string(text);
    return;
  }
  if (command == "after") {
    c.delayMs = wholeNumber(words.next(), "delay");
    if (c.delayMs < 0 || c.delayMs > kMaxDelayMs) {
      throw Fault{"delay must lie in 0.." + std::to_string(kMaxDelayMs) + " ms"};
    }
    if (words.atEnd()) throw Fault{"\"after\" needs an input command after the delay"};
    // The scheduled command is parsed from the raw rest of the line, not from split words, so a
    // "type" inside it keeps its blanks.
    const std::string_view inner = trimFront(words.raw());
    Words innerWords(inner);
    const std::string_view innerCommand = innerWords.next();
    if (innerCommand == "after") throw Fault{"\"after\" cannot be nested"};
    const int64_t delay = c.delayMs;
    parseCommand(inner, c, framesBefore);
    c.delayMs = delay;
    // When its time comes, a scheduled command goes through the replay's applyInput, which does
    // nothing for these operations, so one let through would be silently lost.
    if (runsFrames(c.op) || c.op == Op::shot || c.op == Op::expectExit) {
      throw Fault{quoted(innerCommand) +
                  " cannot be scheduled; \"after\" takes hold, release, press, pointer, outside, type, "
                  "type-no-enter or close"};
    }
    return;
  }

  if (command == "frame" || command == "wait") {
    const int64_t n = wholeNumber(words.next(), "frame count");
    noMoreWords(words, command);
    if (command == "wait") {
      if (n < 1) throw Fault{"\"wait\" needs at least 1 frame"};
      c.op = Op::wait;
      c.frames = n;
    } else {
      // An equal count is allowed and runs no frames: after "wait 5" at the top of a script,
      // "frame 5" does nothing and "frame 4" is an error. The upper limit is left to parseScript.
      if (n < framesBefore) {
        throw Fault{"frame " + std::to_string(n) + " is in the past: " + std::to_string(framesBefore) +
                    " frames have run by this line"};
      }
      c.op = Op::frame;
      c.frames = n;
    }
  } else if (command == "click") {
    c.op = Op::click;
    position(words, c);
    c.buttons = words.atEnd() ? 1 : buttonsValue(words.next());
    noMoreWords(words, command);
  } else if (command == "pointer") {
    c.op = Op::pointer;
    position(words, c);
    c.buttons = buttonsValue(words.next());
    noMoreWords(words, command);
  } else if (command == "outside" || command == "close" || command == "expect-exit") {
    c.op = command == "outside" ? Op::outside : command == "close" ? Op::close : Op::expectExit;
    noMoreWords(words, command);
  } else if (command == "hold" || command == "press") {
    c.op = command == "hold" ? Op::hold : Op::press;
    c.keys = keyList(words, command);
  } else if (command == "release") {
    // A copy, so that looking at the next word does not consume it: for "release a b" keyList must
    // still see both keys.
    Words probe = words;
    if (sameIgnoringCase(probe.next(), "all")) {
      words.next();
      c.op = Op::releaseAll;
      noMoreWords(words, command);
    } else {
      c.op = Op::release;
      if (words.atEnd()) throw Fault{"\"release\" needs \"all\" or at least one key"};
      c.keys = keyList(words, command);
    }
  } else if (command == "shot") {
    c.op = Op::shot;
    const std::string_view file = words.next();
    if (file.empty()) throw Fault{"\"shot\" needs a file name"};
    if (!hasImageExtension(file)) throw Fault{"screenshot name " + quoted(file) + " must end in .png or .bmp"};
    c.text = std::string(file);
    noMoreWords(words, command);
  } else {
    throw Fault{"unknown command " + quoted(command)};
  }
}

// The frames run once c has run, given `before` (at most kMaxFrames) before
// it. A "wait" count may be as large as int64_t allows, so the sum is not
// formed when it would pass the limit: kMaxFrames + 1 stands for any such
// count.
int64_t framesRun(const Command& c, int64_t before) {
  int64_t added = 0;
  switch (c.op) {
    // A target counted from the start, not an addition; parseCommand has already refused one below
    // the current total.
    case Op::frame: return c.frames;
    case Op::wait: added = c.frames; break;
    case Op::click: added = 2; break;
    default: return before;
  }
  // With before at 999,999 a click adds 2, more than the 1 left, so the result is 1,000,001 and
  // parseScript reports it. From 999,998 it lands exactly on 1,000,000, which is allowed.
  return added > kMaxFrames - before ? kMaxFrames + 1 : before + added;
}

}  // namespace

int keyCode(std::string_view name) {
  for (const KeyName& k : kKeys) {
    if (sameIgnoringCase(k.name, name)) return k.code;
  }
  return -1;
}

bool runsFrames(Op op) { return op == Op::frame || op == Op::wait || op == Op::click; }

ParsedScript parseScript(std::string_view text, std::string_view name) {
  ParsedScript script;
  int lineNumber = 0;
  int expectExitLine = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before blank and comment lines are skipped, so the numbers match the lines of the
    // script file.
    ++lineNumber;
    // With CRLF line ends a carriage return would otherwise stay on typed text and on the last
    // word, and "press a" would fail with an unknown key.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::string_view body = trimFront(line);
    if (body.empty() || body.front() == '#') continue;
    const std::string where = std::string(name) + ":" + std::to_string(lineNumber) + ": ";
    if (expectExitLine != 0) {
      script.errors.push_back(where + "nothing but comments may follow \"expect-exit\" (line " +
                              std::to_string(expectExitLine) + ")");
      continue;
    }
    Command c;
    c.line = lineNumber;
    try {
      parseCommand(body, c, script.frames);
    } catch (const Fault& fault) {
      script.errors.push_back(where + fault.message);
      continue;
    }
    // A scheduled input runs no frames, so it leaves the total alone.
    if (c.delayMs < 0) {
      const int64_t after = framesRun(c, script.frames);
      // Refusing the command before the assignment keeps the total at or below kMaxFrames, which
      // framesRun needs for its subtraction.
      if (after > kMaxFrames) {
        script.errors.push_back(where + "the script would run past frame " + std::to_string(kMaxFrames));
        continue;
      }
      script.frames = after;
      if (c.op == Op::expectExit) expectExitLine = lineNumber;
    }
    script.commands.push_back(std::move(c));
  }
  return script;
}

}  // namespace vexlo::replay
