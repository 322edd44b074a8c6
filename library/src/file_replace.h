// Replacing a file safely: what SAVE_POLYGON does with the bytes of a
// shape, for any content (the shape tool writes its outputs this way too).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kestrum::files {

// Saves the content write puts into fd under name. A symbolic link is
// written through. A new file, and an old one that stays the same file when
// replaced (one name, an owner and group the saving user can give a new
// file, a folder that takes new files), is written beside it and renamed
// over it once complete, permissions kept, so it holds the old bytes or the
// new ones at every moment. Any other old file is written in place after a
// copy of its old bytes was made beside it or, when the folder takes no new
// files, in $TMPDIR or /tmp; a failed write puts the old bytes back and
// removes the copy. Only when that fails too does keptCopy name the copy.
// Only a plain file that could be written in place is saved over: never a
// directory, a device or a pipe, nor a read-only file. False when the
// content is not all in the file.
bool replaceFile(const std::string& name, const std::function<bool(int fd)>& write, std::string& keptCopy);

// write(2) until all size bytes are written; false on an error.
bool writeAll(int fd, const char* data, size_t size);

// read(2), retried when interrupted: bytes read, 0 at the end, -1 on an error.
ptrdiff_t readSome(int fd, char* into, size_t most);

// The last component of a path (after its last slash).
std::string lastComponent(const std::string& path);

}  // namespace kestrum::files
