// A drag-and-drop source for the end-to-end tests: drops files on a window
// through the XDND protocol, as a file manager does.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace e2e {

// Drops the files (absolute paths) on the window's centre: enter, position,
// drop, the file list handed over as text/uri-list when the window asks for
// it, until the window says it has finished. Returns 0 when the drop was
// accepted and finished, 1 when the window refused it or did not answer
// within timeoutMs (saying why on standard error).
int dropFiles(Display* dpy, Window target, const std::vector<std::string>& paths, long timeoutMs);

}  // namespace e2e
