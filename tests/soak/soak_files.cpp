/*
 * Records what a folder tree holds, tells two such records apart, and checks a saved shape file
 * against the shape in memory. lookAt builds a map from relative path to stat data and digest, and
 * takes the previous map so that it can carry digests over. compareLooks then sorts the
 * differences between two maps into created, changed and removed. keyOf brings a typed name into
 * the same form as the map's keys, so the two can be matched. compareSavedFile stands apart from
 * the looks and reports by text, where an empty string means agreement.
 */
#include "soak_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <system_error>
#include <vector>

#include "shape_file_oracle.h"
#include "support/shape_helpers.h"
#include "kestrum/shape_file.h"

namespace vexlo_soak {
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives 0, while an empty one gives the starting value.
uint64_t digestOf(const std::string& path) {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed, and
      // would flip the upper bits of h as well.
      h ^= static_cast<unsigned char>(buffer[i]);
      h *= 0x100000001b3ull;
    }
  }
  ::close(fd);
  return h;
}

int64_t nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The digest is left out because lookAt asks this before the new entry has one.
bool sameStat(const FileLook& a, const FileLook& b) {
  return a.folder == b.folder && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs &&
         a.changedNs == b.changedNs;
}

using vexlo_test::sameBits;

// The coordinate a file holds for v once read back.
double readBack(double v) { return vexlo_test::readBackOracle(vexlo_test::writtenDouble(v)); }

}  // namespace

FolderLook lookAt(const fs::path& root, const FolderLook& previous) {
  FolderLook look;
  std::error_code ec;
  // The error_code forms end the walk on an error instead of throwing, so a root that cannot be
  // opened gives an empty look.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().string();
    struct stat st;
    // lstat describes a symbolic link itself, not its target. An entry that vanished since it was
    // listed is skipped.
    if (::lstat(path.c_str(), &st) != 0) continue;
    FileLook f;
    f.folder = S_ISDIR(st.st_mode);
    f.inode = st.st_ino;
    f.size = st.st_size;
    f.modifiedNs = nanoseconds(st.st_mtim);
    f.changedNs = nanoseconds(st.st_ctim);
    const std::string key = it->path().lexically_relative(root).string();
    if (!f.folder) {
      const auto old = previous.find(key);
      // Reading is the costly part, so a file is hashed only when it is new or its stat data
      // moved.
      f.digest = old != previous.end() && sameStat(old->second, f) ? old->second.digest : digestOf(path);
    }
    look.emplace(key, f);
  }
  return look;
}

// Folders found in both looks are not reported as changed, since a folder's times move whenever an
// entry is made in it. Each list comes out in key order because the maps are sorted.
FolderChanges compareLooks(const FolderLook& before, const FolderLook& after) {
  FolderChanges c;
  for (const auto& [key, f] : after) {
    const auto old = before.find(key);
    if (old == before.end()) {
      c.created.push_back(key);
    } else if (!f.folder && (!sameStat(old->second, f) || old->second.digest != f.digest)) {
      c.changed.push_back(key);
    }
  }
  for (const auto& [key, f] : before) {
    if (after.find(key) == after.end()) c.removed.push_back(key);
  }
  return c;
}

// Each entry brings its own leading space, so the text can follow a colon directly.
std::string FolderChanges::describe() const {
  std::ostringstream out;
  for (const auto& k : created) out << " created \"" << k << "\"";
  for (const auto& k : changed) out << " changed \"" << k << "\"";
  for (const auto& k : removed) out << " removed \"" << k << "\"";
  return out.str();
}

// Resolves links in the part of the path that exists and folds "." and "..", so "./a" gives "a".
// The root must already be canonical, because lexically_relative compares names without asking the
// disk. Failure gives an empty string.
std::string keyOf(const fs::path& root, const std::string& name) {
  std::error_code ec;
  const fs::path full = fs::weakly_canonical(root / name, ec);
  if (ec) return std::string();
  return full.lexically_relative(root).string();
}

std::string compareSavedFile(const std::string& name, const kestrum::Polygon& shape, const fs::path& readbackCopy) {
  std::string readFrom = name;
  const std::string last = fs::path(name).filename().string();
  // Only the last component decides: "sub/.a" is hidden, ".sub/a" is not.
  if (!last.empty() && last[0] == '.') {
    std::error_code ec;
    fs::copy_file(name, readbackCopy, fs::copy_options::overwrite_existing, ec);
    if (ec) return "the saved file \"" + name + "\" cannot be copied: " + ec.message();
    readFrom = readbackCopy.string();
  }
  kestrum::Polygon loaded;
  if (!kestrum::LOAD_POLYGON(readFrom, loaded)) return "the saved file \"" + name + "\" cannot be read back";
  // The records the file must hold, exactly: loading at angle 0 stores the
  // file's numbers as they are, signed zeros included.
  std::vector<kestrum::Vertex> records(static_cast<size_t>(shape.vertexCount));
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    const kestrum::Vertex& v = shape.vertices[i];
    // Coordinates pass through the same printing and reading as the file's, so digits lost in the
    // text do not count as a difference.
    records[static_cast<size_t>(i)] = kestrum::Vertex(readBack(v.x), readBack(v.y), v.colour, v.penUp);
  }
  kestrum::Polygon expected;
  kestrum::ADDVERTICES(expected, records.data(), shape.vertexCount, 1);
  // This must come before the loop, which indexes both shapes by the expected count.
  if (loaded.vertexCount != expected.vertexCount) {
    return "the saved file \"" + name + "\" holds " + std::to_string(loaded.vertexCount) + " vertices, the shape " +
           std::to_string(shape.vertexCount);
  }
  for (int32_t i = 0; i < expected.vertexCount; ++i) {
    const kestrum::Vertex& want = expected.vertices[i];
    const kestrum::Vertex& got = loaded.vertices[i];
    // Saving gives colourless vertices the pen-up flag in the shape too, so
    // the shape after the save is what the file must hold.
    if (!sameBits(got.x, want.x) || !sameBits(got.y, want.y) || got.colour != want.colour ||
        got.penUp != want.penUp) {
      const kestrum::Vertex& held = shape.vertices[i];
      std::ostringstream out;
      // 17 significant digits tell any two different doubles apart.
      out.precision(17);
      out << "the saved file \"" << name << "\" differs at vertex " << i << ": read back (" << got.x << ", " << got.y
          << ", " << got.colour << ", " << got.penUp << "), expected (" << want.x << ", " << want.y << ", "
          << want.colour << ", " << want.penUp << ") from the shape's (" << held.x << ", " << held.y << ")";
      return out.str();
    }
  }
  return std::string();
}

}  // namespace vexlo_soak
