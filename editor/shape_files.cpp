// Shape files on disk: SAVE_POLYGON, LOAD_POLYGON and the existence test.
// The text itself is made and read in shape_file_writer.cpp and
// shape_file_reader.cpp.
#include "shape_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "shape_file_text.h"

namespace vexlo {

namespace {

// ---- Files -------------------------------------------------------------------

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a save really replaces: the name with symbolic links followed
// (relative targets taken from the link's folder). False for a loop or a
// link that cannot be read.
bool resolveLinks(const std::string& name, std::string& target) {
  target = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
    link.resize(static_cast<size_t>(n));
    target = link[0] == '/' ? link : folderOf(target) + "/" + link;
  }
  return false;
}

// Creates a new, hidden file next to the target, mode 0666 less the umask
// (what creating the target itself would give).
int createTemporary(const std::string& folder, const std::string& base, std::string& path) {
  static std::atomic<uint64_t> counter{0};
  const uint64_t seed = static_cast<uint64_t>(::getpid()) << 32 ^
                        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t tag = (seed + counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull;
    tag ^= tag >> 29;
    char suffix[16];
    char* const suffixEnd = std::to_chars(suffix, suffix + sizeof suffix, tag, 36).ptr;
    path = folder + "/." + base.substr(0, 64) + "." + std::string(suffix, suffixEnd) + ".tmp";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Has write put the new content into a temporary file beside target and
// renames that over target once it is all on disk; on any failure the
// temporary file goes and target stays as it was.
bool replaceFile(const std::string& name, const std::function<bool(int fd)>& write) {
  if (name.empty()) return false;
  std::string target;
  if (!resolveLinks(name, target)) return false;
  const std::string base = lastComponent(target);
  if (base.empty() || base == "." || base == "..") return false;

  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  // Only a plain file is replaced (never a directory, device or pipe), and
  // only one that could be written in place: a read-only file stays.
  if (exists && (!S_ISREG(old.st_mode) || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0))
    return false;

  std::string temporary;
  const int fd = createTemporary(folderOf(target), base, temporary);
  if (fd < 0) return false;
  bool ok = true;
  if (exists) {
    // Owner first (best effort: only a privileged user can give files away),
    // then the permission bits, which a change of owner may clear.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      const int owned = ::fchown(fd, old.st_uid, old.st_gid);
      (void)owned;  // refused: the file belongs to the saving user
    }
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  }
  ok = ok && write(fd) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The new name on disk too; a folder that cannot be synced changes nothing.
  const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

// Reads an open file's bytes a piece at a time, as a ByteSource.
ptrdiff_t readSome(int fd, char* into, size_t most) {
  for (;;) {
    const ssize_t n = ::read(fd, into, most);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

bool shapeFileExists(const std::string& fileName) {
  if (fileName.empty()) return false;
  const std::string last = lastComponent(fileName);
  if (last.empty() || last[0] == '.') return false;
  struct stat st;
  return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SAVE_POLYGON(const std::string& fileName, kestrum::Polygon& shape) {
  // Colourless vertices get flag 1 whether or not the file can be written.
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    if (shape.vertices[i].colour == 0) shape.vertices[i].penUp = 1;
  }
  return replaceFile(fileName, [&shape](int fd) {
    return shape_file::writeRecords(shape.vertices, shape.vertexCount,
                                    [fd](const char* bytes, size_t size) { return writeAll(fd, bytes, size); });
  });
}

bool LOAD_POLYGON(const std::string& fileName, kestrum::Polygon& shape) {
  if (!shapeFileExists(fileName)) return false;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The file streams through a small buffer: no copy of it all is made.
  struct stat st;
  const size_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  const shape_file::ByteSource source = [fd](char* into, size_t most) { return readSome(fd, into, most); };
  std::vector<kestrum::Vertex> records;
  const bool read = shape_file::readRecords(source, size, records);
  ::close(fd);
  if (!read || records.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  kestrum::CLEARVERTICES(shape);
  kestrum::ADDVERTICES(shape, records.data(), static_cast<int32_t>(records.size()), 0);
  return true;
}


}  // namespace vexlo
