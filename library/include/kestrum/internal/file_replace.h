// Replacing a file safely: what SAVE_POLYGON does with the bytes of a
// shape, for any content (the shape tool writes its outputs this way too).
// Written in library/src/files/file_replace.cpp.
//
// Internal: Kestrum's own, shared with the shape tool and the tests. Not
// part of Kestrum's stable interface and not installed with it; it may change
// with any release.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kestrum::files {

// Saves the content write puts into fd under name. A symbolic link is
// written through. An old file is locked (flock) for the whole save, so
// saves of one file never interleave; a save that cannot get the lock
// within a second changes nothing and fails with errno EBUSY. A new file,
// and an old one that stays the same file when replaced (one name, an
// owner and group the saving user can give a new file, extended attributes
// and ACL it can give it too, a folder that takes new files), is written
// into an unnamed file in its folder (O_TMPFILE; a hidden `.NAME.TAG.tmp`
// where the file system has none), named once complete and renamed over
// it, permissions kept, so it holds the old bytes or the new ones at every
// moment and a killed save leaves nothing. Any other old file is written in
// place after a backup of its old bytes was made beside it as NAME~ (the
// first free of NAME~, NAME.~1~ … NAME.~99~; a taken name is never
// replaced) or, when the folder takes no new files, under that name in
// $TMPDIR or /tmp; the backup is removed once the new bytes are on disk and
// stays if the save is killed first. A failed write puts the old bytes back
// and removes the backup; only when that fails too does keptCopy name it.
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
