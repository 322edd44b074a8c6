// Start-up of the editor and the fatal report that ends a failed one.
#pragma once

#include <string>

#include "editor_state.h"

namespace vexlo {

// A failure that ends the program: the error number is also the exit status.
struct FatalError {
  int number = 0;     // 0: no error
  std::string text;   // the error's text, such as "file not found"
  std::string place;  // where it happened
};

inline constexpr const char* kIconSheet1File = "qzicons1.bmp";
inline constexpr const char* kIconSheet2File = "qzicons2.bmp";

// Opens the device, places and hides the pointer, sets up the shapes and
// loads the icon sheets from the working directory. state must be freshly
// constructed. Returns a FatalError with number 0 on success.
FatalError startUp(EditorState& state);

// The console report of a fatal error:
//   Aborting due to runtime error <number> (<text>) <place>
std::string fatalReport(const FatalError& error);

// Ends a confirmed quit: clears the screen, releases the images, closes the
// device.
void shutDown(EditorState& state);

}  // namespace vexlo
