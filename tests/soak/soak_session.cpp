#include "soak_session.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "device/scripted.h"
#include "frame.h"
#include "soak_checks.h"
#include "soak_crash.h"
#include "startup.h"

namespace vexlo_soak {
namespace fs = std::filesystem;

namespace {

// Fallback answers stand this far ahead in virtual time, for a dialogue the
// forecast missed; a frame that lasts nearly as long waited for them.
constexpr int64_t kFallbackMs = 300'000;
constexpr int64_t kStallMicros = 200'000'000;
// Now and then the whole folder is looked at, to see that frames without
// a dialogue wrote nothing.
constexpr int64_t kFolderCheckEvery = 1009;

const std::string kSavedPrefix = "Polyline saved in ";
const std::string kNotSavedPrefix = "Could not save ";

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

void copyShapeInto(const kestrum::Polygon& from, kestrum::Polygon& to) {
  kestrum::CLEARVERTICES(to);
  kestrum::ADDVERTICES(to, from.vertices, from.vertexCount, 1);
  to.angle = from.angle;
  to.scale = from.scale;
  to.x = from.x;
  to.y = from.y;
}

// The history as it stands: counters and a copy of every slot in use.
struct HistoryPicture {
  int32_t count = 0;
  int32_t cursor = 1;
  std::vector<kestrum::Polygon> slots;  // slots[k] copies slot k; slots[0] stays empty
  kestrum::Polygon working;
};

HistoryPicture pictureOf(const vexlo::EditorState& s) {
  HistoryPicture p;
  p.count = s.historyCount;
  p.cursor = s.historyCursor;
  p.slots.resize(static_cast<size_t>(s.historyCount) + 1);
  for (int32_t k = 1; k <= s.historyCount; ++k) copyShapeInto(s.historySlots[k], p.slots[static_cast<size_t>(k)]);
  copyShapeInto(s.workingPolygon, p.working);
  return p;
}

bool sameVertices(const kestrum::Polygon& a, const kestrum::Polygon& b) {
  kestrum::Polygon c;
  copyShapeInto(b, c);
  c.x = a.x;
  c.y = a.y;
  return sameShape(a, c);
}

// After undo (or redo): the working shape shows the snapshot at cursor and
// the history is as it was. A step that copied a snapshot also gave the
// working shape the snapshot's origin; one that did nothing left the origin
// to the view, which places the shape in every frame.
std::string compareWithHistory(const vexlo::EditorState& s, const HistoryPicture& before, int32_t cursor,
                               const kestrum::Polygon& expected, bool copied, const char* step) {
  const std::string after = std::string(" after ") + step;
  if (s.historyCount != before.count) {
    return "the history held " + std::to_string(before.count) + " snapshots and " + std::to_string(s.historyCount) +
           after;
  }
  if (s.historyCursor != cursor) {
    return "the history cursor is " + std::to_string(s.historyCursor) + after + ", expected " + std::to_string(cursor);
  }
  for (int32_t k = 1; k <= before.count; ++k) {
    if (!sameShape(s.historySlots[k], before.slots[static_cast<size_t>(k)])) {
      return "history slot " + std::to_string(k) + " changed" + after;
    }
  }
  if (copied ? !sameShape(s.workingPolygon, expected) : !sameVertices(s.workingPolygon, expected)) {
    return "the working shape" + after + " is " + describeShape(s.workingPolygon) + ", expected " +
           describeShape(expected);
  }
  // Showing a snapshot lowers the selection onto it.
  if (copied && s.selectedVertex > s.workingPolygon.vertexCount - 1) {
    return "the selection " + std::to_string(s.selectedVertex) + after + " lies past the last vertex";
  }
  return std::string();
}

}  // namespace

Session::Session(uint64_t seed, SessionOptions options)
    : seed_(seed), options_(std::move(options)), random_(seed), home_(fs::current_path()) {
  installCrashHandlers();
  fs::create_directories(options_.scratchRoot);
  fs::create_directories(options_.failures);
  startEditor();
}

Session::~Session() {
  disarmCrashScript();
  stopEditor();
  device::script::reset();  // drops scheduled input that refers to this session
}

void Session::startEditor() {
  ++stats_.editors;
  const std::string name = "soak-" + std::to_string(seed_) + "-editor-" + std::to_string(stats_.editors);
  folder_ = options_.scratchRoot / name;
  fs::remove_all(folder_);
  fs::create_directories(folder_);
  folder_ = fs::canonical(folder_);
  fs::current_path(folder_);

  // As vexlo-replay starts the editor: the sheets are copied in for start-up
  // and removed after it, so the folder holds only what the input made.
  device::script::reset();
  for (const char* sheet : {vexlo::kIconSheet1File, vexlo::kIconSheet2File}) {
    fs::copy_file(options_.sheets / sheet, sheet, fs::copy_options::overwrite_existing);
  }
  state_ = std::make_unique<vexlo::EditorState>();
  const vexlo::FatalError e = vexlo::startUp(*state_);
  for (const char* sheet : {vexlo::kIconSheet1File, vexlo::kIconSheet2File}) fs::remove(sheet);
  if (e.number != 0) throw std::runtime_error(vexlo::fatalReport(e));

  input_.restart("vexlo soak, seed " + std::to_string(seed_) + ", editor " + std::to_string(stats_.editors) +
                 ": the input of one editor from its start.\n"
                 "Replay it with: vexlo-replay THIS-FILE --dir AN-EMPTY-FOLDER");
  look_ = lookAt(folder_, {});
  previousFrameStart_ = -1;
  fallbackDue_ = 0;
  wish_ = Wish::any;
  armCrashScript(&input_.script(), (options_.failures / (name + ".vxs")).string(), seed_);
}

void Session::stopEditor() {
  state_.reset();
  std::error_code ec;
  fs::current_path(home_, ec);
  if (!folder_.empty()) fs::remove_all(folder_, ec);
  folder_.clear();
}

bool Session::fail(const std::string& what) {
  disarmCrashScript();
  const std::string name =
      "soak-" + std::to_string(seed_) + "-editor-" + std::to_string(stats_.editors) + ".vxs";
  const fs::path file = options_.failures / name;
  std::ofstream out(file, std::ios::binary);
  out << input_.script() << "# soak: failed after the last frame above: " << what << "\n";
  failureScript_ = file.string();
  failure_ = what + " (seed " + std::to_string(seed_) + ", editor " + std::to_string(stats_.editors) +
             ", after its frame " + std::to_string(input_.framesRecorded() - 1) + ")";
  return false;
}

void Session::writeScript(const fs::path& file) const {
  std::ofstream out(file, std::ios::binary);
  out << input_.script();
}

KnownFiles Session::knownFiles() const {
  KnownFiles k;
  for (const auto& [path, f] : look_) {
    if (f.folder) continue;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".bmp") == 0) {
      k.bitmaps.push_back(path);
    } else {
      k.shapes.push_back(path);
    }
  }
  return k;
}

void Session::keepFallbackAnswers() {
  if (device::script::nowMicros() < fallbackDue_) return;
  const std::string at = std::to_string(kFallbackMs);
  input_.give("after " + at + " release Y N");
  input_.give("after " + at + " press Y");
  input_.give("after " + std::to_string(kFallbackMs + 30) + " press Y");
  input_.give("after " + std::to_string(kFallbackMs + 60) + " type");
  input_.give("after " + std::to_string(kFallbackMs + 61) + " type");
  fallbackDue_ = device::script::nowMicros() + (kFallbackMs + 100) * 1000;
}

void Session::shot(const std::string& file) {
  // A save may have made a file where the shot wants a folder ("sub"); the
  // replay tool would fail to write there, so the shot goes to the top.
  std::string name = file;
  std::error_code ec;
  for (fs::path p = fs::path(file).parent_path(); !p.empty(); p = p.parent_path()) {
    if (fs::exists(p, ec) && !fs::is_directory(p, ec)) name = fs::path(file).filename().string();
  }
  if (fs::is_directory(name, ec)) return;
  input_.give("shot " + name);
  look_ = lookAt(folder_, look_);
}

bool Session::frames(int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    if (!frame()) return false;
  }
  return true;
}

bool Session::frame() {
  if (failed()) return false;
  keepFallbackAnswers();
  const Forecast forecast = forecastDialogues(*state_, input_, previousFrameStart_);
  answerDialogues(forecast, input_, random_, [this] { return knownFiles(); }, wish_);
  wish_ = Wish::any;

  input_.recordFrame();
  const BeforeFrame before = rememberBefore(*state_);
  const int64_t presents = device::script::presentCount();
  const int64_t start = device::script::nowMicros();
  previousFrameStart_ = start;
  const vexlo::FrameOutcome outcome = vexlo::runFrame(*state_);
  ++stats_.frames;
  // A frame shows the screen once at its end; a question or prompt shows it
  // when it opens.
  const bool dialogue = device::script::presentCount() - presents > 1;
  if (dialogue) ++stats_.dialogueFrames;
  // The answers before the frame follow the editor's documented triggers;
  // a frame that waited until the fallback answers opened a question or
  // prompt that no key, click or close request of the frame asked for.
  if (device::script::nowMicros() - start > kStallMicros) {
    ++stats_.stalls;
    return fail("the frame waited " + std::to_string((device::script::nowMicros() - start) / 1'000'000) +
                " virtual seconds for an answer to a question or prompt that its input should not open");
  }

  if (outcome == vexlo::FrameOutcome::quit) {
    if (!dialogue) return fail("the editor quit without asking");
    ++stats_.quits;
    vexlo::shutDown(*state_);
    disarmCrashScript();
    stopEditor();
    startEditor();
    return true;
  }

  stats_.mostVertices = std::max(stats_.mostVertices, state_->workingPolygon.vertexCount);
  if (state_->historyCount == vexlo::kHistorySlots - 1) ++stats_.fullHistoryFrames;
  if (state_->spriteWidth > 0 && state_->spriteVisible == 1) ++stats_.backdropFrames;
  std::string e = checkState(*state_, before, dialogue);
  if (e.empty() && dialogue) e = checkFiles(forecast, before);
  if (e.empty() && stats_.frames % kFolderCheckEvery == 0) {
    const FolderLook now = lookAt(folder_, look_);
    const FolderChanges changes = compareLooks(look_, now);
    if (!changes.empty()) e = "files changed in frames without a dialogue:" + changes.describe();
    look_ = now;
  }
  if (!e.empty()) return fail(e);
  return true;
}

// What a frame with a dialogue wrote: at most one file, the one the message
// line reports saved, holding the shape; nothing when it reports a failure.
std::string Session::checkFiles(const Forecast& forecast, const BeforeFrame& before) {
  const FolderLook now = lookAt(folder_, look_);
  const FolderChanges changes = compareLooks(look_, now);
  look_ = now;
  const vexlo::EditorState& s = *state_;
  const MessageSet set = messageSetInFrame(s, before);
  const bool saved = startsWith(s.messageText, kSavedPrefix);
  const std::string name = saved ? s.messageText.substr(kSavedPrefix.size()) : std::string();

  if (!changes.removed.empty()) return "a frame removed files:" + changes.describe();
  std::vector<std::string> written = changes.changed;
  for (const std::string& c : changes.created) {
    if (now.at(c).folder) return "a frame made a folder:" + changes.describe();
    written.push_back(c);
  }
  if (written.size() > 1) return "one frame wrote several files:" + changes.describe();
  if (written.empty()) {
    if (saved && set == MessageSet::yes) return "the message says \"" + s.messageText + "\" but no file was written";
    if (startsWith(s.messageText, kNotSavedPrefix) && set == MessageSet::yes) ++stats_.failedSaves;
    return std::string();
  }
  if (!saved || keyOf(folder_, name) != written.front()) {
    return "the file \"" + written.front() + "\" was written, but the message line says \"" + s.messageText + "\"";
  }
  if (set == MessageSet::no) return "\"" + name + "\" was written, but the message line was not set";
  if (s.workingFile != name) return "\"" + name + "\" was saved but the working file is \"" + s.workingFile + "\"";
  if (forecast.shapeMayChangeAfterSave) {
    ++stats_.savesUnchecked;
    return std::string();
  }
  ++stats_.savesChecked;
  return compareSavedFile(name, s.workingPolygon, options_.scratchRoot / ("soak-" + std::to_string(seed_) + "-readback"));
}

bool Session::undoRedoProbe() {
  give("release all");
  give("pointer 320 200");
  if (!frames(2)) return false;
  const vexlo::EditorState& s = *state_;
  // Only from a quiet state: latches armed (an edit latch re-armed between
  // undo and redo would record a snapshot), no snapshot due, no close coming.
  if (s.toggleLatch != 1 || s.editLatch != 1 || s.historyPending != 0 || s.closeRequested != 0 ||
      input_.pendingCloses() > 0) {
    return true;
  }
  const int64_t editor = stats_.editors;
  const HistoryPicture before = pictureOf(s);
  ++stats_.undoProbes;
  input_.comment("soak: undo, then redo; the history must come back as it was");

  give("press Alt U");
  if (!frame()) return false;
  if (stats_.editors != editor) return true;
  const int32_t c = before.count, k = before.cursor;
  // Undo steps to the older snapshot, or shows the oldest again.
  const int32_t afterUndo = c == 0 ? k : (k < c ? k + 1 : k);
  const kestrum::Polygon& undone = c == 0 ? before.working : before.slots[static_cast<size_t>(afterUndo)];
  std::string e = compareWithHistory(s, before, afterUndo, undone, c > 0, "undo");
  if (!e.empty()) return fail(e);

  if (!frame()) return false;  // the keys come up; the latch re-arms
  if (stats_.editors != editor) return true;
  give("press Alt R");
  if (!frame()) return false;
  if (stats_.editors != editor) return true;
  const int32_t afterRedo = c == 0 || afterUndo == 1 ? afterUndo : afterUndo - 1;
  const kestrum::Polygon& redone = c == 0 ? before.working : before.slots[static_cast<size_t>(afterRedo)];
  e = compareWithHistory(s, before, afterRedo, redone, afterRedo != afterUndo, "undo and redo");
  if (!e.empty()) return fail(e);
  // Counted apart: probes whose shape was its snapshot (nothing changed
  // since it was taken), where the comparison above showed that undo and
  // redo gave back the very shape, view origin aside.
  if (c > 0 && k < c && sameVertices(before.working, before.slots[static_cast<size_t>(k)])) ++stats_.undoProbesExact;
  return true;
}

}  // namespace vexlo_soak
