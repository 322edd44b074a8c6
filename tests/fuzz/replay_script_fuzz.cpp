// libFuzzer target for the replay tool's script reader: any bytes, read as a
// script. Besides what AddressSanitizer and UndefinedBehaviorSanitizer
// catch, it checks that
//   - every line that is not blank or a comment gives exactly one command or
//     one error, errors as "name:line: message", both in line order;
//   - every command holds what its operation allows: positions on the
//     screen, buttons 0 to 3, known keys, delays in range and only on inputs,
//     screenshot names ending in .png or .bmp, frame numbers not in the past,
//     "expect-exit" last, and the frame count is what the commands run,
//     never beyond the limit;
//   - the commands, written back as script lines, read back as the same
//     commands without errors;
//   - a comment line put in front moves every line number by one and
//     changes nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "script.h"

namespace {

namespace replay = vexlo::replay;
using replay::Command;
using replay::Op;

constexpr std::string_view kName = "s.vxs";

[[noreturn]] void fail(const char* what, int line) {
  std::fprintf(stderr, "replay script invariant broken: %s (line %d)\n", what, line);
  std::abort();
}

void check(bool ok, const char* what, int line = 0) {
  if (!ok) fail(what, line);
}

// The key names the script format documents; each scan code the reader
// gives must have one.
constexpr std::string_view kKeyNames[] = {
    "a",     "b",    "c",    "d",     "e",     "f",      "g",      "h",         "i",      "j",       "k",
    "l",     "m",    "n",    "o",     "p",     "q",      "r",      "s",         "t",      "u",       "v",
    "w",     "x",    "y",    "z",     "0",     "1",      "2",      "3",         "4",      "5",       "6",
    "7",     "8",    "9",    "f1",    "f2",    "f3",     "f4",     "f5",        "f6",     "f7",      "f8",
    "f9",    "up",   "down", "left",  "right", "pgup",   "pgdn",   "tab",       "enter",  "alt",     "space",
    "escape", "backspace", "kpplus", "kpminus"};

std::string keyName(int code, int line) {
  for (std::string_view name : kKeyNames) {
    if (replay::keyCode(name) == code) return std::string(name);
  }
  fail("a key without a name", line);
}

bool endsWithImageExtension(const std::string& file) {
  if (file.size() < 4) return false;
  std::string ext = file.substr(file.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".png" || ext == ".bmp";
}

// Lines that hold a command or an error: not blank, not a comment.
std::vector<int> contentLines(std::string_view text) {
  std::vector<int> lines;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] != '#') lines.push_back(number);
  }
  return lines;
}

// The line number an error names.
int errorLine(const std::string& error) {
  const std::string prefix = std::string(kName) + ":";
  check(error.compare(0, prefix.size(), prefix) == 0, "an error without the script's name");
  size_t at = prefix.size();
  int line = 0;
  while (at < error.size() && error[at] >= '0' && error[at] <= '9' && line < 100000000)
    line = line * 10 + (error[at++] - '0');
  check(at > prefix.size() && error.compare(at, 2, ": ") == 0 && at + 2 < error.size(),
        "an error not of the form name:line: message");
  return line;
}

// A command as a script line; reading it back must give the same command.
// Lines end in CR LF: the reader drops one CR at a line's end, so a typed
// line that ends in CR keeps it.
std::string printed(const Command& c) {
  std::string s = c.delayMs >= 0 ? "after " + std::to_string(c.delayMs) + " " : "";
  auto keys = [&](const char* op) {
    s += op;
    for (int k : c.keys) s += " " + keyName(k, c.line);
  };
  const std::string at = " " + std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.buttons);
  switch (c.op) {
    case Op::frame: s += "frame " + std::to_string(c.frames); break;
    case Op::wait: s += "wait " + std::to_string(c.frames); break;
    case Op::click: s += "click" + at; break;
    case Op::hold: keys("hold"); break;
    case Op::release: keys("release"); break;
    case Op::releaseAll: s += "release all"; break;
    case Op::press: keys("press"); break;
    case Op::pointer: s += "pointer" + at; break;
    case Op::outside: s += "outside"; break;
    case Op::type: s += (c.enterHeld ? "type " : "type-no-enter ") + c.text; break;
    case Op::close: s += "close"; break;
    case Op::shot: s += "shot " + c.text; break;
    case Op::expectExit: s += "expect-exit"; break;
  }
  return s + "\r\n";
}

bool sameCommand(const Command& a, const Command& b) {
  return a.op == b.op && a.delayMs == b.delayMs && a.frames == b.frames && a.keys == b.keys && a.x == b.x &&
         a.y == b.y && a.buttons == b.buttons && a.text == b.text && a.enterHeld == b.enterHeld;
}

void checkCommands(const replay::ParsedScript& script) {
  int64_t frames = 0;
  for (size_t i = 0; i < script.commands.size(); ++i) {
    const Command& c = script.commands[i];
    const int line = c.line;
    check(c.delayMs == -1 || (c.delayMs >= 0 && c.delayMs <= replay::kMaxDelayMs), "delay out of range", line);
    if (c.delayMs >= 0)
      check(!replay::runsFrames(c.op) && c.op != Op::shot && c.op != Op::expectExit,
            "a scheduled command that cannot be", line);
    switch (c.op) {
      case Op::frame:
        check(c.frames >= frames && c.frames <= replay::kMaxFrames, "frame in the past or beyond the limit", line);
        frames = c.frames;
        break;
      case Op::wait:
        check(c.frames >= 1 && c.frames <= replay::kMaxFrames - frames, "wait out of range", line);
        frames += c.frames;
        break;
      case Op::click:
      case Op::pointer:
        check(c.x >= 0 && c.x <= 639 && c.y >= 0 && c.y <= 479, "position off the screen", line);
        check(c.buttons >= 0 && c.buttons <= 3, "buttons out of range", line);
        if (c.op == Op::click) {
          check(frames <= replay::kMaxFrames - 2, "click beyond the frame limit", line);
          frames += 2;
        }
        break;
      case Op::hold:
      case Op::release:
      case Op::press:
        check(!c.keys.empty(), "a key command without keys", line);
        for (int k : c.keys) keyName(k, line);
        break;
      case Op::shot: check(endsWithImageExtension(c.text), "a screenshot name without .png or .bmp", line); break;
      case Op::expectExit: check(i + 1 == script.commands.size(), "a command after expect-exit", line); break;
      default: break;
    }
  }
  check(frames == script.frames, "the frame count differs from what the commands run");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const replay::ParsedScript script = replay::parseScript(text, kName);

  // One command or one error per content line, each in line order.
  const std::vector<int> content = contentLines(text);
  check(script.commands.size() + script.errors.size() == content.size(), "content lines without exactly one outcome");
  size_t nextCommand = 0, nextError = 0;
  for (int line : content) {
    if (nextCommand < script.commands.size() && script.commands[nextCommand].line == line) {
      ++nextCommand;
    } else {
      check(nextError < script.errors.size() && errorLine(script.errors[nextError]) == line,
            "a content line with neither command nor error", line);
      ++nextError;
    }
  }
  checkCommands(script);

  // Written back and read again: the same commands, no error.
  std::string again;
  for (const Command& c : script.commands) again += printed(c);
  const replay::ParsedScript reread = replay::parseScript(again, kName);
  check(reread.errors.empty(), "a written command reads back with an error");
  check(reread.commands.size() == script.commands.size(), "written commands read back as another number");
  for (size_t i = 0; i < reread.commands.size(); ++i) {
    check(sameCommand(reread.commands[i], script.commands[i]), "a written command reads back differently",
          script.commands[i].line);
    check(reread.commands[i].line == static_cast<int>(i) + 1, "written commands on other lines");
  }
  check(reread.frames == script.frames, "written commands run another number of frames");

  // A comment line in front moves the lines and nothing else.
  const replay::ParsedScript shifted = replay::parseScript("# in front\n" + std::string(text), kName);
  check(shifted.commands.size() == script.commands.size() && shifted.errors.size() == script.errors.size(),
        "a comment in front changed the outcome");
  for (size_t i = 0; i < shifted.commands.size(); ++i) {
    Command moved = script.commands[i];
    check(shifted.commands[i].line == moved.line + 1 && sameCommand(shifted.commands[i], moved),
          "a comment in front changed a command", moved.line);
  }
  for (size_t i = 0; i < shifted.errors.size(); ++i)
    check(errorLine(shifted.errors[i]) == errorLine(script.errors[i]) + 1, "a comment in front changed an error");
  check(shifted.frames == script.frames, "a comment in front changed the frame count");
  return 0;
}
