#include "soak_generator.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "icons.h"

namespace vexlo_soak {
namespace {

using Keys = std::vector<std::string>;

// Keys the editor reads, by what they do.
const Keys kViewKeys = {"W", "A", "S", "D", "Left", "Right", "Up", "Down", "KpPlus", "KpMinus"};
const Keys kToggleKeys = {"PgUp", "PgDn", "1", "2", "T", "Tab", "F8"};
const Keys kEditKeys = {"E", "V", "I", "F", "O", "X", "F9", "0", "C", "Z", "H", "F6"};
const Keys kPromptKeys = {"F1", "F2", "F3", "F5", "F7", "L"};
// The same commands' icons.
const std::vector<vexlo::Icon> kPromptIcons = {vexlo::Icon::save,        vexlo::Icon::saveAs,
                                               vexlo::Icon::loadPolyline, vexlo::Icon::loadCompare,
                                               vexlo::Icon::loadBitmap,  vexlo::Icon::scalePolyline};
const Keys kAnswerKeys = {"Y", "N"};
const Keys kUndoKeys = {"Alt", "U", "R"};
// Keys it does not read.
const Keys kIdleKeys = {"B", "G", "J", "K", "P", "3", "4", "5", "6", "7", "8", "9",
                        "F4", "Space", "Escape", "Backspace", "Enter"};

struct Spot {
  bool outside = false;
  int x = 0;
  int y = 0;
};

int clampX(double x) { return static_cast<int>(std::clamp(x, 0.0, 639.0)); }
int clampY(double y) { return static_cast<int>(std::clamp(y, 0.0, 479.0)); }

// The middle of an icon's cell: 1..22 on the bottom-left sheet, 23..27 on
// the right-hand one.
Spot iconSpot(int icon) {
  if (icon <= 22) return {false, (icon - 1) % 11 * 27 + 14, (icon - 1) / 11 * 27 + 438};
  return {false, 622, (icon - 23) * 27 + 356};
}

Spot randomSpot(Random& r, const vexlo::EditorState& s) {
  switch (r.weighted({30, 22, 14, 8, 8, 10, 4, 4})) {
    case 0: return {false, static_cast<int>(r.between(0, 639)), static_cast<int>(r.between(0, 479))};
    case 1: {
      const kestrum::Polygon& shape = s.workingPolygon;
      if (shape.vertexCount == 0) break;
      const kestrum::Vertex w =
          kestrum::READVERTEXREALPOSITION(shape, static_cast<int32_t>(r.between(0, shape.vertexCount - 1)));
      if (!std::isfinite(w.x) || !std::isfinite(w.y)) break;
      return {false, clampX(std::round(w.x) + static_cast<double>(r.between(-3, 3))),
              clampY(std::round(w.y) + static_cast<double>(r.between(-3, 3)))};
    }
    case 2: {
      const Spot c = iconSpot(static_cast<int>(r.between(1, 22)));
      return {false, clampX(c.x + static_cast<double>(r.between(-13, 13))),
              clampY(c.y + static_cast<double>(r.between(-13, 13)))};
    }
    case 3: {
      // Quit (27) is the one a click on its own ends the editor with: rarer.
      const Spot c = iconSpot(r.chance(0.1) ? 27 : static_cast<int>(r.between(23, 26)));
      return {false, static_cast<int>(r.between(605, 639)), clampY(c.y + static_cast<double>(r.between(-14, 14)))};
    }
    case 4: return {false, static_cast<int>(r.between(622, 639)), static_cast<int>(r.between(0, 132))};
    case 5: {
      const bool vertical = r.chance(0.5);
      const int edge = static_cast<int>(r.between(0, 1));
      if (vertical) return {false, edge * 639, static_cast<int>(r.between(0, 479))};
      return {false, static_cast<int>(r.between(0, 639)), edge * 479};
    }
    case 6: return {true, -1, -1};
    default:
      // Cell borders, where no icon is hovered and the last one stays.
      if (r.chance(0.5)) {
        return {false, static_cast<int>(r.between(0, 11)) * 27 + 1, static_cast<int>(r.between(425, 479))};
      }
      return {false, static_cast<int>(r.between(0, 305)), static_cast<int>(r.pick(std::vector<int>{425, 452, 479}))};
  }
  return {false, static_cast<int>(r.between(0, 639)), static_cast<int>(r.between(0, 479))};
}

std::string buttonsName(int buttons) {
  static const char* const kNames[] = {"none", "left", "right", "both"};
  return kNames[buttons];
}

std::string pointerLine(const Spot& p, int buttons) {
  if (p.outside) return "outside";
  return "pointer " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + buttonsName(buttons);
}

std::string joined(const Keys& keys) {
  std::string s;
  for (const std::string& k : keys) s += " " + k;
  return s;
}

// A key from any group, the groups weighted by how much they are worth
// exercising.
std::string anyKey(Random& r) {
  static const std::vector<const Keys*> kGroups = {&kViewKeys,  &kToggleKeys, &kEditKeys, &kPromptKeys,
                                                   &kAnswerKeys, &kUndoKeys,  &kIdleKeys};
  static const std::vector<int> kWeights = {24, 14, 24, 6, 4, 10, 8};
  const Keys& group = *kGroups[r.weighted(kWeights)];
  if (&group == &kEditKeys && r.chance(0.08)) return "M";  // mirror doubles the shape: rarer
  if (&group == &kAnswerKeys && r.chance(0.05)) return "Q";  // quitting ends the editor: rarer still
  return r.pick(group);
}

Keys someKeys(Random& r, int most) {
  Keys keys;
  const int n = static_cast<int>(r.between(1, most));
  for (int i = 0; i < n; ++i) {
    const std::string k = anyKey(r);
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
  }
  return keys;
}

int randomButtons(Random& r) { return static_cast<int>(r.weighted({0, 70, 17, 13})); }

bool click(Session& s, const Spot& p, int buttons, int64_t held) {
  s.give(pointerLine(p, buttons));
  if (!s.frames(held)) return false;
  s.give(pointerLine(p, 0));
  return s.frame();
}

// New, answered with yes: the shape has grown past the cap.
bool clearShape(Session& s, RandomUser& u) {
  s.give("release all");
  u.background.clear();
  s.give("pointer 320 200 none");
  if (!s.frames(2)) return false;
  s.wishYes();
  s.give("press N");
  return s.frames(2);
}

bool promptCommand(Session& s, Random& r) {
  const size_t which = static_cast<size_t>(r.between(0, static_cast<int64_t>(kPromptKeys.size()) - 1));
  const std::string& key = kPromptKeys[which];
  // The close button while the prompt reads: the line is dropped and Quit
  // is asked next.
  if (r.chance(0.01)) s.give("after " + std::to_string(r.between(0, 20)) + " close");
  switch (r.weighted({50, 25, 25})) {
    case 0:
      s.give("press " + key);
      return s.frames(r.between(1, 2));
    case 1:
      s.give("hold " + key);  // prompts again in every frame
      if (!s.frames(r.between(2, 5))) return false;
      s.give("release " + key);
      return s.frame();
    default: return click(s, iconSpot(vexlo::iconNumber(kPromptIcons[which])), 1, 1);
  }
}

bool questionCommand(Session& s, Random& r) {
  const bool quit = r.chance(0.1);
  if (r.chance(0.3)) return click(s, iconSpot(quit ? 27 : 23), 1, 1);
  s.give(quit ? "press Q" : "press N");
  return s.frames(r.between(1, 2));
}

bool undoRedoKeys(Session& s, Random& r) {
  switch (r.weighted({40, 20, 20, 20})) {
    case 0: s.give(r.chance(0.6) ? "press Alt U" : "press Alt R"); return s.frames(r.between(1, 3));
    case 1:
      // Alt held while U and R are tapped: each tap acts once the latch re-arms.
      s.give("hold Alt");
      for (int i = static_cast<int>(r.between(1, 6)); i > 0; --i) {
        s.give(r.chance(0.6) ? "press U" : "press R");
        if (!s.frames(r.between(1, 3))) return false;
      }
      s.give("release Alt");
      return s.frame();
    case 2: return click(s, iconSpot(r.chance(0.6) ? 18 : 19), 1, r.between(1, 3));
    default: return s.undoRedoProbe();
  }
}

bool modeClick(Session& s, Random& r) {
  s.give(r.chance(0.5) ? "press I" : "press F");
  if (!s.frames(r.between(1, 3))) return false;
  return click(s, randomSpot(r, s.state()), randomButtons(r), r.between(1, 3));
}

bool drag(Session& s, Random& r) {
  const int buttons = r.chance(0.7) ? 1 : 2;
  Spot p = randomSpot(r, s.state());
  if (p.outside) p = {false, 320, 240};
  for (int i = static_cast<int>(r.between(2, 12)); i > 0; --i) {
    s.give(pointerLine(p, buttons));
    if (!s.frame()) return false;
    p.x = clampX(p.x + static_cast<double>(r.between(-25, 25)));
    p.y = clampY(p.y + static_cast<double>(r.between(-25, 25)));
  }
  s.give(pointerLine(p, 0));
  return s.frame();
}

bool repeatedEdits(Session& s, Random& r) {
  const std::string key = r.chance(0.4) ? "M" : r.chance(0.5) ? "E" : "V";
  for (int i = static_cast<int>(r.between(1, 4)); i > 0 && s.state().workingPolygon.vertexCount <= kVertexCap; --i) {
    s.give("press " + key);
    // The latch re-arms in the frame after the key comes up.
    if (!s.frames(2)) return false;
  }
  return true;
}

bool backgroundHold(Session& s, RandomUser& u, Random& r) {
  if (!u.background.empty() && r.chance(0.5)) {
    const std::string k = u.background.back();
    u.background.pop_back();
    s.give("release " + k);
  } else if (u.background.size() < 3) {
    static const Keys kHeldLong = {"W", "D", "Left", "Up", "Down", "KpPlus", "KpMinus", "Alt", "C", "H",
                                   "Space", "Enter", "G", "Y", "PgUp", "F6", "0"};
    const std::string k = r.pick(kHeldLong);
    u.background.push_back(k);
    s.give("hold " + k);
  }
  return s.frames(r.between(1, 4));
}

}  // namespace

bool randomStep(Session& s, RandomUser& u) {
  Random& r = s.random();
  const vexlo::EditorState& state = s.state();
  if (state.workingPolygon.vertexCount > kVertexCap) return clearShape(s, u);
  // A full-screen backdrop or the white background costs a third of a
  // frame's time in a sanitizer build and exercises nothing new after a
  // while: this user soon switches them off again.
  if ((state.spriteVisible == 1 && state.spriteWidth > 5 && r.chance(0.15)) ||
      (state.backgroundMode == 2 && r.chance(0.1))) {
    s.give(state.spriteVisible == 1 && state.spriteWidth > 5 ? "press F8" : "press Tab");
    return s.frames(2);
  }
  // Weights in thousandths. Quitting (Q, the close button) is kept rare so
  // that an editor lives long enough to fill its history and its folder.
  switch (r.weighted({140, 20, 180, 120, 40, 100, 160, 50, 60, 16, 1, 10, 40, 10, 30, 30, 5})) {
    case 0: return s.frames(r.between(1, 6));
    case 1: return s.frames(r.between(20, 200));
    case 2: s.give("press" + joined(someKeys(r, 3))); return s.frames(r.between(1, 3));
    case 3: {
      const Keys keys = someKeys(r, 4);
      s.give("hold" + joined(keys));
      if (!s.frames(r.between(1, 40))) return false;
      s.give("release" + joined(keys));
      return s.frame();
    }
    case 4: return backgroundHold(s, u, r);
    case 5: {
      s.give(pointerLine(randomSpot(r, s.state()), 0));
      return s.frames(r.between(1, 3));
    }
    case 6: return click(s, randomSpot(r, s.state()), randomButtons(r), r.chance(0.8) ? 1 : r.between(2, 20));
    case 7: return drag(s, r);
    case 8: return promptCommand(s, r);
    case 9: return questionCommand(s, r);
    case 10:
      s.give(r.chance(0.6) ? "close" : "after " + std::to_string(r.between(0, 2000)) + " close");
      return s.frames(r.between(1, 3));
    case 11: s.shot(shotName(r)); return s.frame();
    case 12: return undoRedoKeys(s, r);
    case 13:
      s.give("release all");
      u.background.clear();
      return s.frame();
    case 14: return modeClick(s, r);
    case 15: return repeatedEdits(s, r);
    default:
      // Typed ahead with no prompt open: the next prompt reads it first.
      s.give("type " + garbageLine(r));
      return s.frame();
  }
}

}  // namespace vexlo_soak
