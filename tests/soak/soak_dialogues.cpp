#include "soak_dialogues.h"

#include <string>

#include "device/scancodes.h"
#include "device/scripted.h"
#include "icons.h"
#include "script.h"

namespace vexlo_soak {
namespace {

namespace scan = device::scan;

constexpr int kLeftButton = 1;

struct PromptCommand {
  int key;
  vexlo::Icon icon;
};

// The prompt commands in the order the command phase runs them.
constexpr PromptCommand kPromptCommands[] = {
    {scan::kF7, vexlo::Icon::loadBitmap},   {scan::kF5, vexlo::Icon::loadCompare},
    {scan::kF3, vexlo::Icon::loadPolyline}, {scan::kF2, vexlo::Icon::saveAs},
    {scan::kF1, vexlo::Icon::save},         {scan::kL, vexlo::Icon::scalePolyline},
};

bool clicked(const Input& in, int hovered, vexlo::Icon icon) {
  return in.pointer().buttons == kLeftButton && hovered == vexlo::iconNumber(icon);
}

bool triggered(const Input& in, int hovered, int key, vexlo::Icon icon) {
  return in.held(key) || clicked(in, hovered, icon);
}

std::string promptAnswer(vexlo::Icon icon, Random& r, const KnownFiles& files) {
  // Now and then a prompt gets a line meant for another one.
  if (r.chance(0.05)) return garbageLine(r);
  switch (icon) {
    case vexlo::Icon::loadBitmap: return bitmapAnswer(r, files);
    case vexlo::Icon::loadCompare:
    case vexlo::Icon::loadPolyline: return loadAnswer(r, files);
    case vexlo::Icon::scalePolyline: return scaleAnswer(r);
    default: return saveAnswer(r, files);
  }
}

void typeAnswer(const std::string& text, Input& in, Random& r) {
  switch (r.weighted({75, 15, 10})) {
    case 0: in.give("type " + text); break;
    case 1: in.give("after " + std::to_string(r.between(1, 300)) + " type " + text); break;
    default:
      // A line whose Enter is no longer held is read again after the prompt
      // is printed once more: the next line is the answer.
      in.give("type-no-enter " + garbageLine(r));
      in.give("type " + text);
      break;
  }
}

}  // namespace

int iconUnderPointer(const vexlo::EditorState& s, int mx, int my) {
  int icon = s.hoveredIcon;
  if (s.interfaceHidden != 0) return icon;
  // The same strict comparisons as the panel: a border hovers nothing.
  if (1 < mx && mx < 306 && 425 < my && my < 479) {
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 11; ++c) {
        if (c * 27 + 1 < mx && mx < c * 27 + 28 && r * 27 + 425 < my && my < r * 27 + 452) icon = r * 11 + c + 1;
      }
    }
  }
  if (609 < mx && mx < 641 && 342 < my && my < 479) {
    for (int r = 0; r < 5; ++r) {
      if (r * 27 + 343 < my && my < r * 27 + 370) icon = r + 23;
    }
  }
  return icon;
}

Forecast forecastDialogues(const vexlo::EditorState& s, const Input& in, int64_t previousFrameStart) {
  Forecast f;
  const int hovered = iconUnderPointer(s, in.pointer().x, in.pointer().y);
  // New and Quit also need the editing latch; asking for an answer that is
  // not needed costs nothing, so the latch is not second-guessed.
  if (triggered(in, hovered, scan::kN, vexlo::Icon::newPolyline)) ++f.questions;
  const bool closeMayBeAsked =
      in.pendingCloses() > 0 || s.closeRequested == 1 || in.lastCloseAt() > previousFrameStart;
  if (triggered(in, hovered, scan::kQ, vexlo::Icon::quit) || closeMayBeAsked) ++f.questions;

  for (const PromptCommand& p : kPromptCommands) {
    if (!triggered(in, hovered, p.key, p.icon)) continue;
    // Saving to the working file asks for no name; the working file can
    // only be set, never cleared, earlier in the same frame.
    if (p.icon == vexlo::Icon::save && !s.workingFile.empty()) continue;
    f.prompts.push_back(p.icon);
  }
  const bool undoRedo = (in.held(scan::kAlt) && (in.held(scan::kU) || in.held(scan::kR))) ||
                        clicked(in, hovered, vexlo::Icon::undo) || clicked(in, hovered, vexlo::Icon::redo);
  f.shapeMayChangeAfterSave = undoRedo || triggered(in, hovered, scan::kL, vexlo::Icon::scalePolyline);
  return f;
}

int64_t delayClearOfFrameStarts(int64_t nowMicros, int64_t from) {
  constexpr int64_t period = device::script::kFramePeriodMicros;
  constexpr int64_t press = vexlo::replay::kPressMs * 1000;
  for (int64_t d = from;; ++d) {
    // Time since the last frame start (1 ms after a retrace) at the press.
    const int64_t sinceStart = ((nowMicros + d * 1000 - 1000) % period + period) % period;
    if (sinceStart >= 500 && sinceStart + press <= period - 500) return d;
  }
}

void answerDialogues(const Forecast& f, Input& in, Random& r, const std::function<KnownFiles()>& knownFiles,
                     Wish wish) {
  if (f.questions > 0) {
    const int64_t now = device::script::nowMicros();
    // A key already held when the question appears is no answer: the
    // question waits until Y and N are both up.
    std::string up;
    if (in.held(scan::kY)) up += " Y";
    if (in.held(scan::kN)) up += " N";
    if (!up.empty()) in.give("after 1 release" + up);
    enum Answer { kYes, kNo, kBoth, kLate, kClose };
    int64_t at = r.between(12, 80);
    int answers = f.questions;
    for (int i = 0; i < answers; ++i) {
      int answer = wish == Wish::yes && i == 0 ? kYes : static_cast<int>(r.weighted({450, 350, 80, 100, 20}));
      if (answer == kLate) {
        at += r.between(500, 5000);  // no answer for a while
        answer = r.chance(0.5) ? kYes : kNo;
      }
      if (answer == kClose) {
        // The close button answers a question too; Quit is then asked.
        in.give("after " + std::to_string(at) + " close");
        ++answers;
      } else {
        if (answer != kYes) at = delayClearOfFrameStarts(now, at);  // N is a command key too
        in.give("after " + std::to_string(at) + " press " + (answer == kYes ? "Y" : answer == kNo ? "N" : "Y N"));
      }
      at += r.between(15, 90);
    }
  }
  if (f.prompts.empty()) return;
  const KnownFiles files = knownFiles();
  for (vexlo::Icon icon : f.prompts) typeAnswer(promptAnswer(icon, r, files), in, r);
}

}  // namespace vexlo_soak
