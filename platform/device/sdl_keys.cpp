/*
 * Translates the editor's scan codes into the SDL scancodes of the physical keys that stand for
 * them. A hand-written list of pairs is spread at compile time into an array with one slot per
 * scan code, so a lookup is a range check and one index, with no search and no state that changes
 * at run time.
 */
#include "sdl_keys.h"

#include <array>

#include "device/scancodes.h"

namespace device::keys {
namespace {

struct Entry {
  int scanCode;
  // One SDL key for most codes, two where the keyboard has a pair: kEnter lists the main and the
  // keypad Enter, kAlt the left and the right Alt.
  SdlKeys keys;
};

// Row order has no effect on lookups, but a scan code must appear only once: a second row would
// replace the first, not add to it.
constexpr Entry kEntries[] = {
    {scan::kEscape, {SDL_SCANCODE_ESCAPE}},
    {scan::k1, {SDL_SCANCODE_1}},
    {scan::k2, {SDL_SCANCODE_2}},
    {scan::k3, {SDL_SCANCODE_3}},
    {scan::k4, {SDL_SCANCODE_4}},
    {scan::k5, {SDL_SCANCODE_5}},
    {scan::k6, {SDL_SCANCODE_6}},
    {scan::k7, {SDL_SCANCODE_7}},
    {scan::k8, {SDL_SCANCODE_8}},
    {scan::k9, {SDL_SCANCODE_9}},
    {scan::k0, {SDL_SCANCODE_0}},
    {scan::kBackspace, {SDL_SCANCODE_BACKSPACE}},
    {scan::kTab, {SDL_SCANCODE_TAB}},
    {scan::kQ, {SDL_SCANCODE_Q}},
    {scan::kW, {SDL_SCANCODE_W}},
    {scan::kE, {SDL_SCANCODE_E}},
    {scan::kR, {SDL_SCANCODE_R}},
    {scan::kT, {SDL_SCANCODE_T}},
    {scan::kY, {SDL_SCANCODE_Y}},
    {scan::kU, {SDL_SCANCODE_U}},
    {scan::kI, {SDL_SCANCODE_I}},
    {scan::kO, {SDL_SCANCODE_O}},
    {scan::kP, {SDL_SCANCODE_P}},
    {scan::kEnter, {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}},
    {scan::kA, {SDL_SCANCODE_A}},
    {scan::kS, {SDL_SCANCODE_S}},
    {scan::kD, {SDL_SCANCODE_D}},
    {scan::kF, {SDL_SCANCODE_F}},
    {scan::kG, {SDL_SCANCODE_G}},
    {scan::kH, {SDL_SCANCODE_H}},
    {scan::kJ, {SDL_SCANCODE_J}},
    {scan::kK, {SDL_SCANCODE_K}},
    {scan::kL, {SDL_SCANCODE_L}},
    {scan::kZ, {SDL_SCANCODE_Z}},
    {scan::kX, {SDL_SCANCODE_X}},
    {scan::kC, {SDL_SCANCODE_C}},
    {scan::kV, {SDL_SCANCODE_V}},
    {scan::kB, {SDL_SCANCODE_B}},
    {scan::kN, {SDL_SCANCODE_N}},
    {scan::kM, {SDL_SCANCODE_M}},
    {scan::kAlt, {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT}},
    {scan::kSpace, {SDL_SCANCODE_SPACE}},
    {scan::kF1, {SDL_SCANCODE_F1}},
    {scan::kF2, {SDL_SCANCODE_F2}},
    {scan::kF3, {SDL_SCANCODE_F3}},
    {scan::kF4, {SDL_SCANCODE_F4}},
    {scan::kF5, {SDL_SCANCODE_F5}},
    {scan::kF6, {SDL_SCANCODE_F6}},
    {scan::kF7, {SDL_SCANCODE_F7}},
    {scan::kF8, {SDL_SCANCODE_F8}},
    {scan::kF9, {SDL_SCANCODE_F9}},
    {scan::kUp, {SDL_SCANCODE_UP}},
    {scan::kPageUp, {SDL_SCANCODE_PAGEUP}},
    {scan::kKeypadMinus, {SDL_SCANCODE_KP_MINUS}},
    {scan::kLeft, {SDL_SCANCODE_LEFT}},
    {scan::kRight, {SDL_SCANCODE_RIGHT}},
    {scan::kKeypadPlus, {SDL_SCANCODE_KP_PLUS}},
    {scan::kDown, {SDL_SCANCODE_DOWN}},
    {scan::kPageDown, {SDL_SCANCODE_PAGEDOWN}},
};

// Indexed by set 1 code; built once from the entries above.
constexpr std::array<SdlKeys, scan::kCount> kTable = [] {
  // Value-initialised, so a code without a row holds the same empty SdlKeys that sdlKeysFor
  // returns for a code out of range.
  std::array<SdlKeys, scan::kCount> table{};
  // Runs in a constant expression, so a row whose code lies outside 0 to kCount - 1 stops the
  // build instead of writing past the array.
  for (const Entry& entry : kEntries) table[entry.scanCode] = entry.keys;
  return table;
}();

}  // namespace

SdlKeys sdlKeysFor(int scanCode) {
  // Must come before the lookup, since operator[] checks no bounds; kCount itself is already out
  // of range.
  if (scanCode < 0 || scanCode >= scan::kCount) return {};
  return kTable[scanCode];
}

}  // namespace device::keys
