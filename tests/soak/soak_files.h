// The scratch folder as the soak sees it, and what a saved shape file must
// hold. Only the editor's saves and the soak's own screenshots write into
// the folder, so comparing two looks at it tells what a frame wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kestrum/kestrum.h"

namespace vexlo_soak {

struct FileLook {
  bool folder = false;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  uint64_t digest = 0;  // of the bytes; 0 for folders
};

// Paths relative to the scratch folder, sorted.
using FolderLook = std::map<std::string, FileLook>;

// Every file and folder under root. Files whose inode, size and times match
// the previous look keep its digest instead of being read again.
FolderLook lookAt(const std::filesystem::path& root, const FolderLook& previous);

struct FolderChanges {
  std::vector<std::string> created, changed, removed;
  bool empty() const { return created.empty() && changed.empty() && removed.empty(); }
  std::string describe() const;
};

// A file counts as changed when it was replaced (another inode) or its
// bytes or times differ.
FolderChanges compareLooks(const FolderLook& before, const FolderLook& after);

// The key a name typed at a prompt has in a look of root (the editor saves
// relative to its working folder, which is root).
std::string keyOf(const std::filesystem::path& root, const std::string& name);

// Loads the file with the editor's own reader and compares it with the
// shape a save just wrote: same count, colours and flags, and each
// coordinate as printed with 16 significant digits and read back (infinities
// and NaNs, written as words, read back as 0). Empty when they agree, else
// what differs. The reader refuses hidden files, so one is read from a copy
// at readbackCopy.
std::string compareSavedFile(const std::string& name, const kestrum::Polygon& shape,
                             const std::filesystem::path& readbackCopy);

}  // namespace vexlo_soak
