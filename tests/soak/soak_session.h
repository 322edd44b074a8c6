// One soak run: the real editor on the scripted device in a fresh scratch
// folder, given input line by line (see soak_input.h), its dialogues
// answered before each frame (soak_dialogues.h) and its state checked after
// each frame (soak_checks.h). A confirmed Quit ends the editor; the next
// one starts in a fresh folder with a fresh script, so a script always
// replays one editor from its start. When a check fails, the script of the
// running editor is written out for vexlo-replay.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "editor_state.h"
#include "soak_answers.h"
#include "soak_dialogues.h"
#include "soak_files.h"
#include "soak_input.h"
#include "soak_random.h"

namespace vexlo_soak {

struct SessionOptions {
  std::filesystem::path scratchRoot;  // the editors' folders are made in it
  std::filesystem::path sheets;       // holds qzicons1.bmp and qzicons2.bmp
  std::filesystem::path failures;     // failing scripts are written here
};

struct SessionStats {
  int64_t frames = 0;
  int64_t editors = 0;
  int64_t quits = 0;
  int64_t dialogueFrames = 0;   // frames in which a question or prompt opened
  int64_t savesChecked = 0;     // saved files read back and compared
  int64_t savesUnchecked = 0;   // saved files whose frame changed the shape after the save
  int64_t failedSaves = 0;      // "Could not save" with the folder left as it was
  int64_t undoProbes = 0;
  int64_t undoProbesExact = 0;  // probes whose shape was its snapshot, so undo+redo gave it back
  int64_t stalls = 0;           // frames that waited for a fallback answer
  int32_t mostVertices = 0;     // the largest working shape seen
  int64_t fullHistoryFrames = 0;  // frames that ended with all 30 snapshots held
  int64_t backdropFrames = 0;     // frames that showed a loaded backdrop
};

class Session {
 public:
  Session(uint64_t seed, SessionOptions options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs one frame: answers for its dialogues, the frame, the checks. After
  // a confirmed Quit the next editor is started. False once a check failed.
  bool frame();
  bool frames(int64_t n);

  void give(const std::string& line) { input_.give(line); }
  // A screenshot, which the backdrop prompt can load later.
  void shot(const std::string& file);
  // The next question gets Y first.
  void wishYes() { wish_ = Wish::yes; }
  // Alt+U, then Alt+R once the latch is re-armed, with the history
  // compared before and after. False when a check failed.
  bool undoRedoProbe();

  vexlo::EditorState& state() { return *state_; }
  const Input& input() const { return input_; }
  Random& random() { return random_; }
  KnownFiles knownFiles() const;

  // Ends the run as failed for a reason found outside the checks (such as
  // an exception), writing the script as a failed check does.
  void giveUp(const std::string& why) { fail(why); }

  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }
  const std::string& failureScript() const { return failureScript_; }
  const SessionStats& stats() const { return stats_; }
  uint64_t seed() const { return seed_; }

  // Writes the running editor's script to file (for a replay check).
  void writeScript(const std::filesystem::path& file) const;

 private:
  void startEditor();
  void stopEditor();
  bool fail(const std::string& what);
  std::string checkFiles(const Forecast& forecast, const struct BeforeFrame& before);
  void keepFallbackAnswers();

  uint64_t seed_;
  SessionOptions options_;
  Random random_;
  Input input_;
  std::unique_ptr<vexlo::EditorState> state_;
  std::filesystem::path folder_;  // the running editor's working folder
  std::filesystem::path home_;    // the working folder before the session
  FolderLook look_;
  int64_t previousFrameStart_ = -1;
  int64_t fallbackDue_ = 0;
  Wish wish_ = Wish::any;
  std::string failure_;
  std::string failureScript_;
  SessionStats stats_;
};

}  // namespace vexlo_soak
