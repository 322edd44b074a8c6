// Replacing a file safely; see file_replace.h.
#include "file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace kestrum::files {

std::string lastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

ptrdiff_t readSome(int fd, char* into, size_t most) {
  for (;;) {
    const ssize_t n = ::read(fd, into, most);
    if (n >= 0 || errno != EINTR) return n;
  }
}

namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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

// A new file that did not exist before, opened for writing: `folder/.base.TAG
// suffix` (hidden, so a load never finds it), with the given mode less the
// umask. -1 when it cannot be made.
int createUnique(const std::string& folder, const std::string& base, const char* suffix, mode_t mode,
                 std::string& path) {
  static std::atomic<uint64_t> counter{0};
  const uint64_t seed = static_cast<uint64_t>(::getpid()) << 32 ^
                        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t tag = (seed + counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull;
    tag ^= tag >> 29;
    char digits[16];
    char* const digitsEnd = std::to_chars(digits, digits + sizeof digits, tag, 36).ptr;
    path = folder + "/." + base.substr(0, 64) + "." + std::string(digits, digitsEnd) + suffix;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}



// Copies every byte of from (read from its start) to to (written from its
// start), then cuts to at that length and puts it on disk.
bool copyWhole(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) != 0 || ::lseek(to, 0, SEEK_SET) != 0) return false;
  char buffer[64 * 1024];
  off_t total = 0;
  for (;;) {
    const ptrdiff_t n = readSome(from, buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    if (!writeAll(to, buffer, static_cast<size_t>(n))) return false;
    total += n;
  }
  return ::ftruncate(to, total) == 0 && ::fsync(to) == 0;
}

void syncFolder(const std::string& folder) {
  // The new name on disk too; a folder that cannot be synced changes nothing.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

enum class Replaced { done, failed, notPossible };

// Has write put the new content into a temporary file beside target and
// renames that over target once it is all on disk, so that target holds the
// old bytes or the new ones, whole, at every moment. This is done only where
// the result is the same file as before. notPossible (nothing changed): the
// folder takes no new file, an existing target has other names (hard
// links) or an owner or group the new file cannot be given, or the rename
// is refused. failed: the content could not be written; target is as it was.
Replaced replaceByRename(const std::string& target, const std::string& base, const struct stat* old,
                         const std::function<bool(int fd)>& write) {
  if (old != nullptr && old->st_nlink != 1) return Replaced::notPossible;
  std::string temporary;
  const int fd = createUnique(folderOf(target), base, ".tmp", 0666, temporary);
  if (fd < 0) return errno == ENOSPC || errno == EDQUOT ? Replaced::failed : Replaced::notPossible;
  auto giveUp = [&](Replaced why) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return why;
  };
  if (old != nullptr) {
    struct stat made;
    if (::fstat(fd, &made) != 0) return giveUp(Replaced::failed);
    // Only a privileged user can give a file away; otherwise the file would
    // change hands, and it is written in place instead.
    if ((made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
        ::fchown(fd, old->st_uid, old->st_gid) != 0) {
      return giveUp(Replaced::notPossible);
    }
    // After the owner: a change of owner may clear some permission bits.
    if (::fchmod(fd, old->st_mode & 07777) != 0) return giveUp(Replaced::notPossible);
  }
  if (!write(fd) || ::fsync(fd) != 0) return giveUp(Replaced::failed);
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return Replaced::failed;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return Replaced::notPossible;  // a sticky folder, say: the file itself may still be writable
  }
  syncFolder(folderOf(target));
  return Replaced::done;
}

// A copy of the file's bytes in a new file readable by the owner alone:
// beside the file when its folder allows, otherwise in the temporary folder
// ($TMPDIR, or /tmp). Empty when no copy could be made.
std::string keepCopy(int file, const std::string& target, const std::string& base) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string folders[] = {folderOf(target), tmp != nullptr && *tmp != '\0' ? tmp : "/tmp"};
  for (const std::string& folder : folders) {
    std::string path;
    const int fd = createUnique(folder, base, ".old", 0600, path);
    if (fd < 0) continue;
    const bool copied = copyWhole(file, fd);
    if (::close(fd) == 0 && copied) {
      syncFolder(folder);
      return path;
    }
    ::unlink(path.c_str());
  }
  return std::string();
}

// Writes the new content over target's old bytes, as a plain save does,
// where replacing the file would make it another file. The old bytes are
// copied first (see keepCopy); if the write fails they are put back and the
// copy goes. Only when putting them back fails too does the copy stay, and
// its path is handed back in keptCopy.
bool writeInPlace(const std::string& target, const std::string& base, const std::function<bool(int fd)>& write,
                  std::string& keptCopy) {
  const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const std::string copy = keepCopy(fd, target, base);
  if (copy.empty()) {
    ::close(fd);
    return false;
  }
  // Written from the start without emptying the file first, then cut to the
  // new length: the old bytes stay in place until new ones cover them.
  bool ok = ::lseek(fd, 0, SEEK_SET) == 0 && write(fd);
  const off_t written = ok ? ::lseek(fd, 0, SEEK_CUR) : -1;
  ok = ok && written >= 0 && ::ftruncate(fd, written) == 0 && ::fsync(fd) == 0;
  bool restored = ok;
  if (!ok) {
    const int from = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    restored = from >= 0 && copyWhole(from, fd);
    if (from >= 0) ::close(from);
  }
  if (::close(fd) != 0) ok = false;
  if (restored) {
    ::unlink(copy.c_str());
  } else {
    keptCopy = copy;
  }
  return ok;
}

}  // namespace

// A new file and one that stays the same file when replaced go by rename
// (see replaceByRename); any other old file is written in place (see
// writeInPlace).
bool replaceFile(const std::string& name, const std::function<bool(int fd)>& write, std::string& keptCopy) {
  if (name.empty()) return false;
  std::string target;
  if (!resolveLinks(name, target)) return false;
  const std::string base = lastComponent(target);
  if (base.empty() || base == "." || base == "..") return false;

  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && (!S_ISREG(old.st_mode) || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0))
    return false;
  switch (replaceByRename(target, base, exists ? &old : nullptr, write)) {
    case Replaced::done: return true;
    case Replaced::failed: return false;
    case Replaced::notPossible: break;
  }
  return exists && writeInPlace(target, base, write, keptCopy);
}


}  // namespace kestrum::files
