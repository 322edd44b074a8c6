// Replacing a file safely; see file_replace.h.
#include "kestrum/internal/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#ifndef __EMSCRIPTEN__
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

// How long a save waits for another save of the same file to finish.
constexpr auto kLockWait = std::chrono::seconds(1);

// Backup names tried beside the file: NAME~, then NAME.~1~ to NAME.~99~.
constexpr int kBackupNumbers = 99;

// Temporary names are `.NAME.TAG.tmp` with NAME cut to this many bytes.
constexpr size_t kTemporaryNameBase = 64;

// A descriptor closed on every way out (an exception from write included).
// close() keeps errno, so that what failed before is what the caller sees.
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  ~OwnedFd() { reset(); }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) {
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
    fd_ = fd;
  }
  // Closes now, reporting a failed close (a delayed write error).
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

void removeKeepingErrno(const std::string& path) {
  const int saved = errno;
  ::unlink(path.c_str());
  errno = saved;
}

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

void syncFolder(const std::string& folder) {
  // The new name on disk too; a folder that cannot be synced changes nothing.
  const OwnedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

// ---- The lock ------------------------------------------------------------------

enum class Lock { held, noFile, busy, failed };

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the existing file target and takes an exclusive advisory lock
// (flock) on it, waiting up to kLockWait for another save to let go. A save
// that replaced the file by rename meanwhile leaves the name on a new file
// while the lock was on the old one: the locked file is compared with what
// the name finds and, when they differ, the new one is locked instead. The
// descriptor is opened for reading and writing when the user may (the
// in-place write uses it), else for either; st is the locked file.
Lock lockFile(const std::string& target, OwnedFd& fd, struct stat& st) {
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // O_NONBLOCK: a pipe put in the file's place must not stall the save.
    constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    fd.reset(::open(target.c_str(), O_RDWR | kFlags));
    if (fd.get() < 0 && errno != ENOENT) fd.reset(::open(target.c_str(), O_RDONLY | kFlags));
    if (fd.get() < 0 && errno != ENOENT) fd.reset(::open(target.c_str(), O_WRONLY | kFlags));
    if (fd.get() < 0) return errno == ENOENT ? Lock::noFile : Lock::failed;
    if (::fstat(fd.get(), &st) != 0) return Lock::failed;
    if (!S_ISREG(st.st_mode)) return Lock::held;  // refused by the caller; nothing to wait for
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      // A file system without locks (some network ones) is saved unlocked
      // rather than not at all.
      if (errno != EWOULDBLOCK) return Lock::held;
      if (std::chrono::steady_clock::now() >= deadline) {
        errno = EBUSY;
        return Lock::busy;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    struct stat now;
    if (::stat(target.c_str(), &now) == 0 && sameFile(now, st)) return Lock::held;
    // The name now finds another file, or none: start again with it.
  }
  errno = EBUSY;
  return Lock::busy;
}

// ---- Files written before they have their name ------------------------------------

// A file being written before it is given its name. Where the file system
// has unnamed files (O_TMPFILE) it has no name at all until linkScratch
// gives it one, so a save killed meanwhile leaves nothing behind; elsewhere
// it is a hidden `.NAME.TAG.tmp` (named), removed when the save gives up.
struct Scratch {
  OwnedFd fd;
  std::string named;
};

// A tag that no other save picks at the same moment: the process, the time
// and a counter, mixed and written in base 36.
std::string uniqueTag() {
  static std::atomic<uint64_t> counter{0};
  const uint64_t seed = static_cast<uint64_t>(::getpid()) << 32 ^
                        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  uint64_t tag = (seed + counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull;
  tag ^= tag >> 29;
  char digits[16];
  char* const digitsEnd = std::to_chars(digits, digits + sizeof digits, tag, 36).ptr;
  return std::string(digits, digitsEnd);
}

std::string temporaryName(const std::string& folder, const std::string& base) {
  return folder + "/." + base.substr(0, kTemporaryNameBase) + "." + uniqueTag() + ".tmp";
}

// Whether linkScratch can name an unnamed file: it goes through /proc.
bool canNameUnnamedFiles() { return ::access("/proc/self/fd", X_OK) == 0; }

// Opens a new scratch file in folder with the given mode less the umask.
// False (errno set) when the folder takes no new file.
bool openScratch(const std::string& folder, const std::string& base, mode_t mode, Scratch& scratch) {
  scratch.named.clear();
  if (canNameUnnamedFiles()) {
    scratch.fd.reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (scratch.fd.get() >= 0) return true;
    // Only a file system without unnamed files is worth a named try.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = temporaryName(folder, base);
    scratch.fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (scratch.fd.get() >= 0) {
      scratch.named = path;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Gives up a scratch file: closed, and its temporary name (if any) removed.
void dropScratch(Scratch& scratch) {
  scratch.fd.reset();
  if (!scratch.named.empty()) removeKeepingErrno(scratch.named);
  scratch.named.clear();
}

// Gives the complete scratch file the name path as a further name; fails
// with EEXIST when path is taken (nothing is ever replaced here).
bool linkScratch(const Scratch& scratch, const std::string& path) {
  if (!scratch.named.empty()) return ::link(scratch.named.c_str(), path.c_str()) == 0;
  const std::string self = "/proc/self/fd/" + std::to_string(scratch.fd.get());
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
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

// ---- Extended attributes ---------------------------------------------------------

#ifdef __EMSCRIPTEN__

// The browser's in-memory files have no extended attributes to carry over.
bool copyAttributes(int, int) { return true; }

#else

// The names of fd's extended attributes, each ended by a NUL. False when
// they cannot be read; a file system without them has none.
bool attributeNames(int fd, std::string& names) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      names.clear();
      return errno == ENOTSUP;
    }
    names.assign(static_cast<size_t>(size), '\0');
    const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: one was added meanwhile
  }
  return false;
}

// The value of one attribute; false when it is missing or cannot be read.
bool attributeValue(int fd, const char* name, std::string& value) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value.assign(static_cast<size_t>(size), '\0');
    const ssize_t got = size == 0 ? 0 : ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

std::vector<std::string> splitNames(const std::string& names) {
  std::vector<std::string> list;
  for (size_t at = 0; at < names.size();) {
    const size_t end = names.find('\0', at);
    list.push_back(names.substr(at, end - at));
    at = end == std::string::npos ? names.size() : end + 1;
  }
  return list;
}

// Gives made exactly the extended attributes of old: user.* ones, the
// access ACL (system.posix_acl_access) and whatever else the user can
// read. One that made got on its own (a folder's default ACL) but old has
// not is removed. False when one cannot be carried over: the file would
// not be what it was, and it is then written in place instead.
bool copyAttributes(int old, int made) {
  std::string oldNames, madeNames;
  if (!attributeNames(old, oldNames) || !attributeNames(made, madeNames)) return false;
  const std::vector<std::string> wanted = splitNames(oldNames);
  for (const std::string& name : splitNames(madeNames)) {
    bool keep = false;
    for (const std::string& w : wanted) keep = keep || w == name;
    if (!keep && ::fremovexattr(made, name.c_str()) != 0 && errno != ENODATA) return false;
  }
  std::string value, present;
  for (const std::string& name : wanted) {
    if (!attributeValue(old, name.c_str(), value)) {
      if (errno == ENODATA) continue;  // removed from the old file meanwhile
      return false;
    }
    // Already the same (a security label the system gave it): nothing to
    // set, and a user who may not set it is not stopped.
    if (attributeValue(made, name.c_str(), present) && present == value) continue;
    if (::fsetxattr(made, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

#endif  // __EMSCRIPTEN__

// ---- Leftovers ---------------------------------------------------------------------

// Removes `.NAME.TAG.tmp` files that earlier saves of this file left when
// killed at the moment between naming their new file and renaming it. Only
// called with the file's lock held, when no other save of it is under way;
// only for names short enough to stand whole in the temporary name, so that
// no other file's temporary is taken for this one's.
void removeLeftoverTemporaries(const std::string& folder, const std::string& base) {
  if (base.size() > kTemporaryNameBase) return;
  DIR* const dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = "." + base + ".";
  const std::string suffix = ".tmp";
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    bool tagOnly = true;  // the tag is lower-case base 36
    for (size_t i = prefix.size(); i < name.size() - suffix.size(); ++i) {
      const char c = name[i];
      tagOnly = tagOnly && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'));
    }
    if (tagOnly) stale.push_back(folder + "/" + name);
  }
  ::closedir(dir);
  for (const std::string& path : stale) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) removeKeepingErrno(path);
  }
}

// ---- Replacing by rename -----------------------------------------------------------

enum class Replaced { done, failed, notPossible };

// Has write put the new content into a new file in target's folder and
// renames that over target once it is all on disk, so that target holds the
// old bytes or the new ones, whole, at every moment. This is done only where
// the result is the same file as before. notPossible (nothing changed): the
// folder takes no new file, an existing target has other names (hard
// links), an owner or group the new file cannot be given or an extended
// attribute it cannot be given, or the rename is refused. failed: the
// content could not be written; target is as it was. old and oldFd are the
// locked old file, or null and -1 for a new one.
Replaced replaceByRename(const std::string& target, const std::string& base, const struct stat* old, int oldFd,
                         const std::function<bool(int fd)>& write) {
  if (old != nullptr && old->st_nlink != 1) return Replaced::notPossible;
  const std::string folder = folderOf(target);
  Scratch scratch;
  if (!openScratch(folder, base, 0666, scratch)) {
    return errno == ENOSPC || errno == EDQUOT ? Replaced::failed : Replaced::notPossible;
  }
  auto giveUp = [&](Replaced why) {
    dropScratch(scratch);
    return why;
  };
  const int fd = scratch.fd.get();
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
  if (!write(fd)) return giveUp(Replaced::failed);
  // The attributes after the bytes: writing may clear some (file
  // capabilities), and the ACL's mask matches the mode set above.
  if (old != nullptr && !copyAttributes(oldFd, fd)) return giveUp(Replaced::notPossible);
  if (::fsync(fd) != 0) return giveUp(Replaced::failed);

  // From here to the rename a kill leaves a temporary name behind (the
  // next save of the file removes it), so nothing slow happens in between.
  std::string named = scratch.named;
  if (named.empty()) {
    for (int attempt = 0; attempt < 100 && named.empty(); ++attempt) {
      const std::string path = temporaryName(folder, base);
      if (linkScratch(scratch, path)) {
        named = path;
      } else if (errno != EEXIST) {
        break;
      }
    }
    if (named.empty()) return giveUp(errno == ENOSPC || errno == EDQUOT ? Replaced::failed : Replaced::notPossible);
  }
  if (::rename(named.c_str(), target.c_str()) != 0) {
    removeKeepingErrno(named);
    scratch.named.clear();
    return giveUp(Replaced::notPossible);  // a sticky folder, say: the file itself may still be writable
  }
  scratch.named.clear();
  if (!scratch.fd.close()) return Replaced::done;  // the bytes were synced: a late close error changes nothing
  syncFolder(folder);
  return Replaced::done;
}

// ---- Writing in place ----------------------------------------------------------------

// The names a backup may take in folder, in order: NAME~, as long-standing
// editors name theirs, then NAME.~1~ to NAME.~99~. A name already taken is
// never replaced, so a backup the user made or one a killed save left
// stays; the next free name is used.
std::string backupName(const std::string& folder, const std::string& base, int number) {
  const std::string name = base.substr(0, 240);  // room for the ending within a name's 255 bytes
  return folder + "/" + (number == 0 ? name + "~" : name + ".~" + std::to_string(number) + "~");
}

// A copy of the file's bytes, readable by the saving user alone, under a
// backup name: beside the file when its folder allows, otherwise in the
// temporary folder ($TMPDIR, or /tmp). It gets its name only once complete,
// so a backup always holds all the old bytes. Empty when no copy could be
// made.
std::string makeBackup(int file, const std::string& target, const std::string& base) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string folders[] = {folderOf(target), tmp != nullptr && *tmp != '\0' ? tmp : "/tmp"};
  for (const std::string& folder : folders) {
    Scratch scratch;
    if (!openScratch(folder, base, 0600, scratch)) continue;
    if (!copyWhole(file, scratch.fd.get())) {
      dropScratch(scratch);
      continue;
    }
    std::string path;
    for (int number = 0; number <= kBackupNumbers && path.empty(); ++number) {
      const std::string candidate = backupName(folder, base, number);
      if (linkScratch(scratch, candidate)) {
        path = candidate;
      } else if (errno != EEXIST) {
        break;
      }
    }
    dropScratch(scratch);  // the temporary name, if any; the backup name stays
    if (path.empty()) continue;
    syncFolder(folder);
    return path;
  }
  return std::string();
}

// Writes the new content over the old bytes of the locked file fd, as a
// plain save does, where replacing the file would make it another file. A
// backup of the old bytes is made first (see makeBackup) and removed once
// the new bytes are on disk; a kill meanwhile leaves it. If the write fails
// the old bytes are put back and the backup goes. Only when putting them
// back fails too does the backup stay, and its path is handed back in
// keptCopy.
bool writeInPlace(int fd, const std::string& target, const std::string& base,
                  const std::function<bool(int fd)>& write, std::string& keptCopy) {
  const int access = ::fcntl(fd, F_GETFL);
  if (access < 0 || (access & O_ACCMODE) != O_RDWR) {
    errno = EACCES;  // the old bytes cannot be read for the backup
    return false;
  }
  const std::string backup = makeBackup(fd, target, base);
  if (backup.empty()) return false;
  // Written from the start without emptying the file first, then cut to the
  // new length: the old bytes stay in place until new ones cover them.
  bool ok = ::lseek(fd, 0, SEEK_SET) == 0 && write(fd);
  const off_t written = ok ? ::lseek(fd, 0, SEEK_CUR) : -1;
  ok = ok && written >= 0 && ::ftruncate(fd, written) == 0 && ::fsync(fd) == 0;
  bool restored = ok;
  if (!ok) {
    const int saved = errno;
    const OwnedFd from(::open(backup.c_str(), O_RDONLY | O_CLOEXEC));
    restored = from.get() >= 0 && copyWhole(from.get(), fd);
    errno = saved;
  }
  if (restored) {
    removeKeepingErrno(backup);
  } else {
    keptCopy = backup;
  }
  return ok;
}

}  // namespace

// A new file and one that stays the same file when replaced go by rename
// (see replaceByRename); any other old file is written in place (see
// writeInPlace). An old file is locked for the whole save (see lockFile),
// so two saves of it never mix their bytes; one that cannot get the lock in
// time changes nothing and fails with EBUSY.
bool replaceFile(const std::string& name, const std::function<bool(int fd)>& write, std::string& keptCopy) {
  if (name.empty()) return false;
  std::string target;
  if (!resolveLinks(name, target)) return false;
  const std::string base = lastComponent(target);
  if (base.empty() || base == "." || base == "..") return false;

  OwnedFd locked;
  struct stat old;
  bool exists = false;
  switch (lockFile(target, locked, old)) {
    case Lock::held: exists = true; break;
    case Lock::noFile: locked.reset(); break;
    case Lock::busy: return false;
    case Lock::failed:
      // A name that cannot be opened may still be a file the user can
      // neither read nor write: refused below like any other.
      if (::stat(target.c_str(), &old) != 0) return false;
      exists = true;
      break;
  }
  if (exists && (!S_ISREG(old.st_mode) || locked.get() < 0 ||
                 ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
    return false;
  }
  if (exists) removeLeftoverTemporaries(folderOf(target), base);
  switch (replaceByRename(target, base, exists ? &old : nullptr, locked.get(), write)) {
    case Replaced::done: return true;
    case Replaced::failed: return false;
    case Replaced::notPossible: break;
  }
  return exists && writeInPlace(locked.get(), target, base, write, keptCopy);
}

}  // namespace kestrum::files
