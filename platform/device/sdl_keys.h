// PC set 1 scan codes (<device/scancodes.h>) as SDL scan codes.
#pragma once

#include <SDL.h>

namespace device::keys {

// The SDL keys that count as one set 1 key: Enter is also the keypad's
// Enter, Alt either Alt key. Unused slots, and every code the editor does
// not ask for, are SDL_SCANCODE_UNKNOWN.
struct SdlKeys {
  SDL_Scancode first = SDL_SCANCODE_UNKNOWN;
  SDL_Scancode second = SDL_SCANCODE_UNKNOWN;
};

SdlKeys sdlKeysFor(int scanCode);

}  // namespace device::keys
