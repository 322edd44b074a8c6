// vexlo-replay: runs the editor's real frame loop on the scripted device,
// driven by a replay script, and writes screenshots. See README.md here.
//
//   vexlo-replay SCRIPT [--dir WORKDIR] [--sheets DIR]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "device/scripted.h"
#include "editor_state.h"
#include "frame.h"
#include "png_write.h"
#include "raster/bmp_write.h"
#include "raster/image.h"
#include "script.h"
#include "startup.h"

namespace fs = std::filesystem;

namespace {

using vexlo::replay::Command;
using vexlo::replay::Op;

constexpr int kExitBadUsage = 2;   // bad command line or script: nothing was run
constexpr int kExitRunFailed = 4;  // the script failed while it ran

const char* const kUsage =
    "usage: vexlo-replay SCRIPT [--dir WORKDIR] [--sheets DIR]\n"
    "  Runs the editor headless on a virtual clock, driven by SCRIPT, and writes\n"
    "  the screenshots it asks for. WORKDIR (default: the current folder) is the\n"
    "  editor's working folder; the icon sheets are copied there from DIR\n"
    "  (default: the folder holding this program) when missing.\n";

// The note printed when the process aborts in the middle of a frame, which
// the scripted device does when the editor waits for input that never comes.
// Written before every frame, so the signal handler only has to print it.
char gAbortNote[512];
size_t gAbortNoteLength = 0;

void onAbort(int) {
  if (gAbortNoteLength > 0) {
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, gAbortNote, gAbortNoteLength);
  }
  ::_exit(kExitRunFailed);
}

void installAbortNote() {
  struct sigaction action {};
  action.sa_handler = onAbort;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGABRT, &action, nullptr);
}

struct Options {
  std::string script;
  std::string dir;
  std::string sheets;
};

bool readOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--dir" || arg == "--sheets") && i + 1 < argc) {
      (arg == "--dir" ? options->dir : options->sheets) = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && options->script.empty()) {
      options->script = arg;
    } else {
      return false;
    }
  }
  return !options->script.empty();
}

// The folder holding this program: the icon sheets are built and installed
// next to it.
fs::path programFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

std::string framesText(int64_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

class Replay {
 public:
  Replay(std::string scriptName, std::vector<Command> commands)
      : name_(std::move(scriptName)), commands_(std::move(commands)) {}

  // Runs start-up, removes the files given (icon sheets copied in for it),
  // then runs the script; returns the exit status.
  int run(const std::vector<fs::path>& removeAfterStartUp) {
    state_ = std::make_unique<vexlo::EditorState>();
    const vexlo::FatalError error = vexlo::startUp(*state_);
    for (const fs::path& f : removeAfterStartUp) {
      std::error_code ec;
      fs::remove(f, ec);
    }
    if (error.number != 0) {
      std::fprintf(stderr, "%s\n", vexlo::fatalReport(error).c_str());
      return error.number;
    }
    for (const Command& c : commands_) {
      if (!step(c)) return kExitRunFailed;
    }
    if (quit_) {
      std::printf("vexlo-replay: the editor quit after %s, exit status 0\n", framesText(frames_).c_str());
    } else {
      std::printf("vexlo-replay: the editor is still running after %s\n", framesText(frames_).c_str());
    }
    return 0;
  }

 private:
  bool fail(const Command& c, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "vexlo-replay: %s:%d: %s\n", name_.c_str(), c.line, message.c_str());
    return false;
  }

  bool step(const Command& c) {
    if (quit_ && c.op != Op::expectExit) {
      return fail(c, "the editor has already quit (after " + framesText(frames_) +
                         "); nothing is left for this line to act on");
    }
    if (c.delayMs >= 0) {
      device::script::schedule(device::script::nowMicros() + c.delayMs * 1000, [c] { applyInput(c); });
      return true;
    }
    switch (c.op) {
      case Op::frame: runFrames(c, c.frames - frames_); return true;
      case Op::wait: runFrames(c, c.frames); return true;
      case Op::click:
        device::script::setPointer(c.x, c.y, c.buttons);
        runFrames(c, 1);
        device::script::setPointer(c.x, c.y, 0);
        runFrames(c, 1);
        return true;
      case Op::shot: return shot(c);
      case Op::expectExit:
        if (quit_) return true;
        return fail(c, "the editor should have quit by now, but it is still running after " +
                           framesText(frames_));
      default: applyInput(c); return true;
    }
  }

  static void applyInput(const Command& c) {
    namespace script = device::script;
    switch (c.op) {
      case Op::hold:
        for (int k : c.keys) script::holdKey(k);
        break;
      case Op::release:
        for (int k : c.keys) script::releaseKey(k);
        break;
      case Op::releaseAll: script::releaseAllKeys(); break;
      case Op::press: {
        for (int k : c.keys) script::holdKey(k);
        const std::vector<int> keys = c.keys;
        script::schedule(script::nowMicros() + vexlo::replay::kPressMs * 1000, [keys] {
          for (int k : keys) script::releaseKey(k);
        });
        break;
      }
      case Op::pointer: script::setPointer(c.x, c.y, c.buttons); break;
      case Op::outside: script::pointerOutside(); break;
      case Op::type: script::typeLine(c.text, c.enterHeld); break;
      case Op::close: script::requestClose(); break;
      default: break;
    }
  }

  // Runs up to n frames; stops early when the editor quits.
  void runFrames(const Command& c, int64_t n) {
    for (int64_t i = 0; i < n && !quit_; ++i) {
      const int length =
          std::snprintf(gAbortNote, sizeof gAbortNote,
                        "vexlo-replay: %s:%d: the replay stopped in frame %lld; a question or prompt of that frame "
                        "probably waited for input the script never gives (answer it with \"after\" before the "
                        "frame runs)\n",
                        name_.c_str(), c.line, static_cast<long long>(frames_));
      gAbortNoteLength = length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof gAbortNote - 1);
      const vexlo::FrameOutcome outcome = vexlo::runFrame(*state_);
      ++frames_;
      if (outcome == vexlo::FrameOutcome::quit) {
        vexlo::shutDown(*state_);
        quit_ = true;
      }
    }
  }

  bool shot(const Command& c) {
    const fs::path path = c.text;
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    // The script reader let only .png and .bmp through, in either case.
    std::string ext = path.extension().string();
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string why = "the file cannot be written";
    const bool ok = ext == ".png" ? vexlo::replay::writePng(raster::screen(), c.text, &why)
                                  : raster::writeBmp(raster::screen(), c.text);
    if (!ok) return fail(c, "could not write the screenshot " + c.text + ": " + why);
    std::printf("vexlo-replay: wrote %s after %s\n", c.text.c_str(), framesText(frames_).c_str());
    return true;
  }

  std::string name_;
  std::vector<Command> commands_;
  std::unique_ptr<vexlo::EditorState> state_;
  int64_t frames_ = 0;
  bool quit_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  // Line by line, so what was reported survives an abort's _exit.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options options;
  if (!readOptions(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return kExitBadUsage;
  }

  // The whole script is read and checked before anything runs.
  std::ifstream in(options.script, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vexlo-replay: cannot read the script %s\n", options.script.c_str());
    return kExitBadUsage;
  }
  std::ostringstream text;
  text << in.rdbuf();
  vexlo::replay::ParsedScript script = vexlo::replay::parseScript(text.str(), options.script);
  if (!script.errors.empty()) {
    for (const std::string& e : script.errors) std::fprintf(stderr, "%s\n", e.c_str());
    return kExitBadUsage;
  }

  const fs::path sheets = options.sheets.empty() ? programFolder() : fs::absolute(options.sheets);
  if (!options.dir.empty()) {
    std::error_code ec;
    fs::create_directories(options.dir, ec);
    if (::chdir(options.dir.c_str()) != 0) {
      std::fprintf(stderr, "vexlo-replay: cannot enter the working folder %s: %s\n", options.dir.c_str(),
                   std::strerror(errno));
      return kExitBadUsage;
    }
  }

  // Sheets copied in here are removed again once start-up has read them, so
  // the working folder ends up holding only what the script made.
  std::vector<fs::path> copied;
  for (const char* file : {vexlo::kIconSheet1File, vexlo::kIconSheet2File}) {
    std::error_code ec;
    if (fs::exists(file, ec)) continue;
    if (fs::copy_file(sheets / file, file, ec)) {
      copied.emplace_back(file);
    } else {
      std::fprintf(stderr, "vexlo-replay: no icon sheet %s to copy from %s\n", file, sheets.string().c_str());
    }
  }

  installAbortNote();
  device::script::reset();
  Replay replay(options.script, std::move(script.commands));
  return replay.run(copied);
}
