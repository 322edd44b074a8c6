// Saves that are interrupted, that race one another, and that replace files
// carrying ACLs and extended attributes. The kills and interrupts hit the
// real shape tool (vexlo-shape normalize --in-place) at points spread over a
// whole save; the races run the library's save in separate processes. After
// every one the file must hold its old bytes or its new ones, whole, or a
// backup beside it (NAME~, NAME.~N~) must hold the old ones, and no
// temporary file may stay behind.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kestrum/kestrum.h"
#include "kestrum/shape_file.h"
#include "unprivileged_user.h"

namespace fs = std::filesystem;
using vexlo_test::asUnprivilegedUser;
using vexlo_test::kNobody;

namespace {

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A shape of count random vertices, as text the reader takes but the writer
// would not write (commas, one vertex a line): normalizing it changes every
// byte's place, so the old and the new bytes are told apart.
std::string lenientShapeText(int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> coordinate(-5000.0, 5000.0);
  std::string text;
  char line[128];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "%.9f,%.9f,%u,%d\n", coordinate(random), coordinate(random),
                  static_cast<unsigned>(random()), static_cast<int>(random() % 2));
    text += line;
  }
  return text;
}

// What the writer makes of text.
std::string normalized(const std::string& text) {
  kestrum::Polygon shape;
  EXPECT_TRUE(kestrum::READPOLYGON(text, shape));
  return kestrum::WRITEPOLYGON(shape);
}

bool isBackupName(const std::string& name, const std::string& of) {
  if (name == of + "~") return true;
  const std::string prefix = of + ".~";
  if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 || name.back() != '~') {
    return false;
  }
  for (size_t i = prefix.size(); i + 1 < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

struct FolderScan {
  std::vector<fs::path> backups;    // NAME~ and NAME.~N~
  std::vector<std::string> others;  // anything else but the file and its other names
};

FolderScan scan(const fs::path& folder, const std::string& file, const std::vector<std::string>& expected) {
  FolderScan found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (isBackupName(name, file)) {
      found.backups.push_back(entry.path());
    } else if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
      found.others.push_back(name);
    }
  }
  return found;
}

std::string joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& n : names) all += n + " ";
  return all;
}

// Starts `vexlo-shape normalize --in-place file` in a child, as the user
// nobody when asNobody (and the test is root), with TMPDIR set to tmpdir.
pid_t startNormalize(const fs::path& file, bool asNobody, const fs::path& tmpdir) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child != 0) return child;
  if (asNobody && ::geteuid() == 0 &&
      (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
    ::_exit(126);
  }
  ::setenv("TMPDIR", tmpdir.c_str(), 1);
  const int quiet = ::open("/dev/null", O_WRONLY);
  ::dup2(quiet, STDOUT_FILENO);
  ::dup2(quiet, STDERR_FILENO);
  ::execl(SHAPE_TOOL, SHAPE_TOOL, "normalize", "--in-place", file.c_str(), static_cast<char*>(nullptr));
  ::_exit(127);
}

int waitFor(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

class SaveSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vexlo_save_safety_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(counter_++));
    fs::create_directories(dir_);
    // Open to the unprivileged user, who makes some of the saves.
    fs::permissions(dir_, fs::perms(0755));
  }
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir_, ignored);
  }

  fs::path dir_;

 private:
  static inline int counter_ = 0;
};

// ---- Kills and interrupts ---------------------------------------------------------

// The ways a save goes, each set up afresh before every kill.
enum class Way { rename, hardLink, lockedFolder };

struct KillCase {
  const char* what;
  Way way;
  int signal;
};

TEST_F(SaveSafetyTest, AKilledSaveLeavesTheOldOrNewBytesOrABackupAndNoTemporaryFile) {
  const std::string oldBytes = lenientShapeText(60000, 0x5AFE0001);  // about 3 MB; the tool takes a while
  const std::string newBytes = normalized(oldBytes);
  ASSERT_NE(oldBytes, newBytes);
  const bool root = ::geteuid() == 0;
  const fs::path folder = dir_ / "work", spare = dir_ / "spare";
  const fs::path file = folder / "shape.poly";

  // Sets the folder up for one save of the given way. lockedFolder: a
  // folder the saver may not write, so the backup goes to TMPDIR (spare).
  auto prepare = [&](Way way) {
    std::error_code ignored;
    if (fs::exists(folder)) fs::permissions(folder, fs::perms(0755), ignored);
    fs::remove_all(folder);
    fs::remove_all(spare);
    fs::create_directories(folder);
    fs::create_directories(spare);
    writeFile(file, oldBytes);
    if (way == Way::hardLink) fs::create_hard_link(file, folder / "second.poly");
    if (way == Way::lockedFolder) {
      if (root) {
        ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(spare.c_str(), kNobody, kNobody), 0);
      } else {
        fs::permissions(folder, fs::perms(0555));
      }
    }
  };
  auto expectedNames = [](Way way) {
    return way == Way::hardLink ? std::vector<std::string>{"shape.poly", "second.poly"}
                                : std::vector<std::string>{"shape.poly"};
  };

  // Whether the saver has begun to write: a backup or any new name is in
  // either folder, or it holds a file of the folder that has no name yet.
  auto writingStarted = [&](pid_t saver) {
    for (const fs::path& f : {folder, spare}) {
      const FolderScan s = scan(f, "shape.poly", {"shape.poly", "second.poly"});
      if (!s.backups.empty() || !s.others.empty()) return true;
    }
    std::error_code ignored;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(saver) + "/fd", ignored)) {
      const std::string to = fs::read_symlink(fd.path(), ignored).string();
      if (to.find("(deleted)") != std::string::npos &&
          (to.rfind(folder.string(), 0) == 0 || to.rfind(spare.string(), 0) == 0)) {
        return true;
      }
    }
    return false;
  };

  // How long a whole save of the given way takes here, so that the signals
  // fall all over it.
  auto timeWholeSave = [&](Way way) {
    prepare(way);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waitFor(startNormalize(file, way == Way::lockedFolder, spare)), 0);
    EXPECT_EQ(bytesOf(file), newBytes);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  };

  const KillCase cases[] = {
      {"replaced by rename, SIGKILL", Way::rename, SIGKILL},
      {"replaced by rename, SIGINT (Ctrl-C)", Way::rename, SIGINT},
      {"written in place (a second name), SIGKILL", Way::hardLink, SIGKILL},
      {"written in place (a folder the saver may not write), SIGKILL", Way::lockedFolder, SIGKILL},
  };
  constexpr int kTries = 12;
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::chrono::microseconds whole = timeWholeSave(c.way);
    int oldSeen = 0, newSeen = 0, backupNeeded = 0, leftBehind = 0;
    for (int k = 0; k <= kTries; ++k) {
      // From a fifth of a whole save's time (the tool is still starting and
      // reading before that) to a little past its end; the last save runs
      // to its end.
      prepare(c.way);
      const auto after = whole / 5 + whole * k * 9 / (10 * kTries);
      const pid_t child = startNormalize(file, c.way == Way::lockedFolder, spare);
      if (k < kTries) {
        if (k % 2 == 1) {
          // Every other kill aims at the writing itself: a little after it
          // is seen to start (or after a whole save's time if it never is).
          const auto deadline = std::chrono::steady_clock::now() + whole;
          while (std::chrono::steady_clock::now() < deadline && !writingStarted(child)) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
          }
          std::this_thread::sleep_for(whole * k / (3 * kTries));
        } else {
          std::this_thread::sleep_for(after);
        }
        ::kill(child, c.signal);
      }
      const int status = waitFor(child);
      if (k == kTries) {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the uninterrupted save failed";
      }

      const std::string bytes = bytesOf(file);
      const FolderScan here = scan(folder, "shape.poly", expectedNames(c.way));
      const FolderScan tmp = scan(spare, "shape.poly", {});
      // A backup is only ever named once complete: each one holds the old bytes.
      for (const FolderScan* s : {&here, &tmp}) {
        for (const fs::path& b : s->backups) EXPECT_TRUE(bytesOf(b) == oldBytes) << b << " is not the old bytes";
      }
      if (bytes == oldBytes) {
        ++oldSeen;
      } else if (bytes == newBytes) {
        ++newSeen;
      } else {
        ++backupNeeded;
        ASSERT_FALSE(here.backups.empty() && tmp.backups.empty())
            << "killed after " << after.count() << " us: " << bytes.size() << " bytes, and no backup";
      }
      if (c.way == Way::hardLink) {
        EXPECT_EQ(bytesOf(folder / "second.poly"), bytes) << "the names parted";
      }
      // Nothing but backups: no temporary file, named or hidden. The one
      // moment a kill can leave one is between naming the finished file and
      // renaming it over the old one, a few system calls long.
      leftBehind += static_cast<int>(here.others.size() + tmp.others.size());
      EXPECT_LE(leftBehind, 1) << "killed after " << after.count() << " us: " << joined(here.others)
                               << joined(tmp.others);
      if (k == kTries) {
        EXPECT_TRUE(here.backups.empty() && tmp.backups.empty()) << "a finished save kept its backup";
      }
    }
    // The early signals came before the new bytes were in; the last save put them there.
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
    std::printf("[ figures  ] %s: %d tries, old bytes %d, new bytes %d, cut file with the old bytes in a backup %d, "
                "temporary names left %d\n",
                c.what, kTries + 1, oldSeen, newSeen, backupNeeded, leftBehind);
  }
}

TEST_F(SaveSafetyTest, ALaterSaveRemovesTheTemporaryNameAKilledOneLeft) {
  // What a save killed between naming its new file and the rename leaves,
  // beside files that must stay: another file's temporary, the user's own
  // backup, and a name that only looks like a temporary.
  const fs::path file = dir_ / "shape.poly";
  writeFile(file, lenientShapeText(10, 0x5AFE0002));
  writeFile(dir_ / ".shape.poly.k3x9q0z1.tmp", "left by a killed save");
  writeFile(dir_ / ".other.poly.k3x9q0z1.tmp", "another file's");
  writeFile(dir_ / "shape.poly~", "the user's backup");
  writeFile(dir_ / ".shape.poly.My Notes.tmp", "not a tag");
  kestrum::Polygon shape;
  kestrum::ADDVERTEX(shape, 1, 2, 0xFFFFFFFF, 0, 1);
  ASSERT_TRUE(kestrum::SAVE_POLYGON(file.string(), shape));
  EXPECT_FALSE(fs::exists(dir_ / ".shape.poly.k3x9q0z1.tmp"));
  EXPECT_EQ(bytesOf(dir_ / ".other.poly.k3x9q0z1.tmp"), "another file's");
  EXPECT_EQ(bytesOf(dir_ / "shape.poly~"), "the user's backup");
  EXPECT_EQ(bytesOf(dir_ / ".shape.poly.My Notes.tmp"), "not a tag");
}

// ---- Saves racing each other -----------------------------------------------------

// Saves shape as file in a child that waits at the barrier (a pipe closed
// by the parent) so that two children start together. The child's exit
// status says whether the save said it was saved.
pid_t startSave(const fs::path& file, kestrum::Polygon& shape, const int barrier[2]) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::close(barrier[1]);  // so that the read ends when the parent closes its end
  char byte;
  while (::read(barrier[0], &byte, 1) < 0 && errno == EINTR) {
  }
  ::_exit(kestrum::SAVE_POLYGON(file.string(), shape) ? 0 : 1);
}

TEST_F(SaveSafetyTest, TwoSavesOfOneFileAtOnceNeverMixTheirBytes) {
  kestrum::Polygon first, second;
  ASSERT_TRUE(kestrum::READPOLYGON(lenientShapeText(40000, 0x5AFE0003), first));
  ASSERT_TRUE(kestrum::READPOLYGON(lenientShapeText(40000, 0x5AFE0004), second));
  const std::string firstBytes = kestrum::WRITEPOLYGON(first), secondBytes = kestrum::WRITEPOLYGON(second);
  const std::string oldBytes = lenientShapeText(20, 0x5AFE0005);
  const fs::path file = dir_ / "shared.poly";

  struct RaceCase {
    const char* what;
    bool hardLink;  // a second name: written in place
  };
  constexpr int kTries = 15;
  for (const RaceCase c : {RaceCase{"replaced by rename", false}, RaceCase{"written in place", true}}) {
    SCOPED_TRACE(c.what);
    int bothSaved = 0, oneSaved = 0;
    for (int t = 0; t < kTries; ++t) {
      for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
      writeFile(file, oldBytes);
      if (c.hardLink) fs::create_hard_link(file, dir_ / "second-name.poly");
      int barrier[2];
      ASSERT_EQ(::pipe(barrier), 0);
      const pid_t a = startSave(file, first, barrier);
      const pid_t b = startSave(file, second, barrier);
      ::close(barrier[0]);
      ::close(barrier[1]);  // both start now
      const int statusA = waitFor(a), statusB = waitFor(b);
      ASSERT_TRUE(WIFEXITED(statusA) && WIFEXITED(statusB));
      const bool savedA = WEXITSTATUS(statusA) == 0, savedB = WEXITSTATUS(statusB) == 0;
      const std::string bytes = bytesOf(file);
      ASSERT_TRUE(savedA || savedB) << "try " << t << ": neither save went through";
      // Saves never interleave: the file is whole, and a save that said it
      // was done is the one whose bytes are there or one done before it.
      if (savedA && savedB) {
        ++bothSaved;
        ASSERT_TRUE(bytes == firstBytes || bytes == secondBytes) << "try " << t << ": mixed, " << bytes.size();
      } else {
        ++oneSaved;
        ASSERT_EQ(bytes, savedA ? firstBytes : secondBytes) << "try " << t;
      }
      if (c.hardLink) {
        EXPECT_EQ(bytesOf(dir_ / "second-name.poly"), bytes);
      }
      const FolderScan left = scan(dir_, "shared.poly", {"shared.poly", "second-name.poly"});
      EXPECT_TRUE(left.backups.empty() && left.others.empty()) << joined(left.others);
    }
    std::printf("[ figures  ] %s: %d races, both saved %d, one could not save %d, none mixed\n", c.what, kTries,
                bothSaved, oneSaved);
  }
}

TEST_F(SaveSafetyTest, ASaveThatCannotGetTheLockInASecondChangesNothing) {
  // Another save holds the file (its lock, taken as a save takes it) for
  // longer than a save waits.
  const fs::path file = dir_ / "busy.poly";
  const std::string oldBytes = lenientShapeText(5, 0x5AFE0006);
  writeFile(file, oldBytes);
  const int holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  kestrum::Polygon shape;
  kestrum::ADDVERTEX(shape, 3, 4, 0xFFFFFFFF, 0, 1);
  const kestrum::SaveResult busy = kestrum::SAVESHAPEFILE(file.string(), shape);
  EXPECT_FALSE(busy.saved);
  EXPECT_TRUE(busy.keptCopy.empty());
  EXPECT_EQ(bytesOf(file), oldBytes);
  const FolderScan left = scan(dir_, "busy.poly", {"busy.poly"});
  EXPECT_TRUE(left.backups.empty() && left.others.empty()) << joined(left.others);

  // Let go, and the same save goes through.
  ::close(holder);
  EXPECT_TRUE(kestrum::SAVESHAPEFILE(file.string(), shape).saved);
  EXPECT_EQ(bytesOf(file), kestrum::WRITEPOLYGON(shape));
}

// ---- ACLs and extended attributes -------------------------------------------------

// An access ACL as the kernel stores it in system.posix_acl_access: owner
// rw, the user nobody rw, group rw, mask rw, others r (mode 0664).
std::string aclGrantingNobodyWrite() {
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  constexpr uint32_t kNoId = 0xFFFFFFFFu;
  const uint32_t version = 2;
  const Entry entries[] = {{0x01, 6, kNoId}, {0x02, 6, kNobody}, {0x04, 6, kNoId}, {0x10, 6, kNoId}, {0x20, 4, kNoId}};
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  for (const Entry& e : entries) acl.append(reinterpret_cast<const char*>(&e), sizeof e);
  return acl;
}

std::string attribute(const fs::path& file, const char* name) {
  char value[4096];
  const ssize_t n = ::getxattr(file.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("(none: ") + std::strerror(errno) + ")" : std::string(value, static_cast<size_t>(n));
}

TEST_F(SaveSafetyTest, SavesKeepTheFilesAclAndUserAttributes) {
  // A file of root's (or the tester's) that the ACL lets the user nobody
  // write, with a note in a user attribute; saved by its owner through the
  // library (as F1 and F2 do) and through the tool.
  const fs::path file = dir_ / "team.poly";
  writeFile(file, lenientShapeText(50, 0x5AFE0007));
  fs::permissions(file, fs::perms(0664));
  const std::string acl = aclGrantingNobodyWrite();
  ASSERT_EQ(::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0) << std::strerror(errno);
  ASSERT_EQ(::setxattr(file.c_str(), "user.origin", "drawn by hand", 13, 0), 0) << std::strerror(errno);
  const std::string aclBefore = attribute(file, "system.posix_acl_access");
  auto nobodyMayWrite = [&] {
    return asUnprivilegedUser([&]() -> std::string {
      const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
      if (fd < 0) return std::string("opening for writing: ") + std::strerror(errno);
      ::close(fd);
      return "";
    });
  };
  ASSERT_EQ(nobodyMayWrite(), "");

  kestrum::Polygon shape;
  kestrum::ADDVERTEX(shape, 5, 6, 0xFFFFFFFF, 0, 1);
  ASSERT_TRUE(kestrum::SAVE_POLYGON(file.string(), shape));
  EXPECT_EQ(bytesOf(file), kestrum::WRITEPOLYGON(shape));
  EXPECT_EQ(attribute(file, "system.posix_acl_access"), aclBefore) << "after the library's save";
  EXPECT_EQ(attribute(file, "user.origin"), "drawn by hand") << "after the library's save";
  EXPECT_EQ(nobodyMayWrite(), "") << "after the library's save";

  writeFile(file, lenientShapeText(50, 0x5AFE0008));
  ASSERT_EQ(waitFor(startNormalize(file, false, dir_)), 0);
  EXPECT_EQ(bytesOf(file), normalized(lenientShapeText(50, 0x5AFE0008)));
  EXPECT_EQ(attribute(file, "system.posix_acl_access"), aclBefore) << "after normalize --in-place";
  EXPECT_EQ(attribute(file, "user.origin"), "drawn by hand") << "after normalize --in-place";
  EXPECT_EQ(nobodyMayWrite(), "") << "after normalize --in-place";
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(scan(dir_, "team.poly", {"team.poly"}).others.size(), 0u);
}

TEST_F(SaveSafetyTest, AnAttributeTheSaverCannotSetIsKeptByWritingInPlace) {
  // Only root may set security attributes; a user saving a file that has
  // one cannot give it to a new file, so the save writes the old one.
  if (::geteuid() != 0) GTEST_SKIP() << "setting a security attribute needs root";
  const fs::path shared = dir_ / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(::chown(shared.c_str(), kNobody, kNobody), 0);
  const fs::path inside = shared / "labelled.poly";
  writeFile(inside, lenientShapeText(50, 0x5AFE0009));
  ASSERT_EQ(::chown(inside.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::setxattr(inside.c_str(), "security.vexlo", "kept", 4, 0), 0) << std::strerror(errno);
  struct stat before;
  ASSERT_EQ(::stat(inside.c_str(), &before), 0);
  kestrum::Polygon shape;
  kestrum::ADDVERTEX(shape, 7, 8, 0xFFFFFFFF, 0, 1);
  EXPECT_EQ(asUnprivilegedUser([&]() -> std::string {
              return kestrum::SAVE_POLYGON(inside.string(), shape) ? "" : "not saved";
            }),
            "");
  EXPECT_EQ(bytesOf(inside), kestrum::WRITEPOLYGON(shape));
  EXPECT_EQ(attribute(inside, "security.vexlo"), "kept");
  struct stat after;
  ASSERT_EQ(::stat(inside.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced, not written";
  EXPECT_EQ(scan(shared, "labelled.poly", {"labelled.poly"}).others.size(), 0u);
  EXPECT_TRUE(scan(shared, "labelled.poly", {"labelled.poly"}).backups.empty());
}

}  // namespace
