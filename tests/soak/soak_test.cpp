// The real editor under a random user (tests/soak/), checked after every
// frame. How long it runs is set from the environment:
//
//   VEXLO_SOAK_SEED=N          first seed (the next ones count up from it);
//                              random by default, always printed
//   VEXLO_SOAK_FRAMES=N        frames over all seeds (default: about a minute
//                              in the sanitizer build, the same frames in
//                              the other builds)
//   VEXLO_SOAK_SECONDS=S       run seeds until S seconds have passed instead
//   VEXLO_SOAK_SEED_FRAMES=N   frames per seed (default 12,000)
//   VEXLO_SOAK_FAILURES=DIR    where a failing seed's replay script goes
//                              (default: soak-failures in the working folder)
//   VEXLO_SOAK_TMPDIR=DIR      where the editors' scratch folders are made
//                              (default: /dev/shm when there is one, so the
//                              editor's fsync costs nothing)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <sstream>
#include <string>
#include <system_error>

#include "soak_generator.h"
#include "soak_session.h"

namespace {

namespace fs = std::filesystem;
using vexlo_soak::Session;
using vexlo_soak::SessionOptions;
using vexlo_soak::SessionStats;

// The sanitizer build runs some 500 to 700 of these frames a second on the
// 2-core build machine (clearing and filling the 640 x 480 screen dominates
// in a Debug build), the RelWithDebInfo build some 3,000 to 5,000: this
// keeps the sanitizer pass near a minute, over three seeds.
constexpr int64_t kDefaultFrames = 36'000;
constexpr int64_t kDefaultSeedFrames = 12'000;

int64_t numberFromEnvironment(const char* name, int64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoll(v, nullptr, 10);
}

fs::path folderFromEnvironment(const char* name, const fs::path& fallback) {
  const char* v = std::getenv(name);
  return v == nullptr || *v == '\0' ? fallback : fs::path(v);
}

fs::path defaultScratchRoot() {
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

SessionOptions optionsFromEnvironment() {
  SessionOptions o;
  o.scratchRoot = fs::absolute(folderFromEnvironment("VEXLO_SOAK_TMPDIR", defaultScratchRoot()) /
                               ("vexlo-soak-" + std::to_string(::getpid())));
  o.sheets = ICON_DIR;
  o.failures = fs::absolute(folderFromEnvironment("VEXLO_SOAK_FAILURES", fs::current_path() / "soak-failures"));
  return o;
}

uint64_t firstSeed() {
  const char* v = std::getenv("VEXLO_SOAK_SEED");
  if (v != nullptr && *v != '\0') return std::strtoull(v, nullptr, 10);
  return std::random_device{}();
}

void printStats(uint64_t seed, const SessionStats& s, double seconds) {
  std::printf(
      "soak: seed %llu: %lld frames in %.1f s (%.0f a second), %lld editors (%lld quit), %lld frames with "
      "dialogues, %lld saves read back (%lld not: the shape changed after them), %lld failed saves, %lld "
      "undo+redo probes (%lld on an unchanged snapshot), %lld fallback answers; shapes up to %d vertices, %lld "
      "frames with a full history, %lld with a loaded backdrop\n",
      static_cast<unsigned long long>(seed), static_cast<long long>(s.frames), seconds,
      seconds > 0 ? static_cast<double>(s.frames) / seconds : 0.0, static_cast<long long>(s.editors),
      static_cast<long long>(s.quits), static_cast<long long>(s.dialogueFrames),
      static_cast<long long>(s.savesChecked), static_cast<long long>(s.savesUnchecked),
      static_cast<long long>(s.failedSaves), static_cast<long long>(s.undoProbes),
      static_cast<long long>(s.undoProbesExact), static_cast<long long>(s.stalls), s.mostVertices,
      static_cast<long long>(s.fullHistoryFrames), static_cast<long long>(s.backdropFrames));
  std::fflush(stdout);
}

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST(Soak, RandomInputKeepsTheEditorConsistent) {
  const int64_t seconds = numberFromEnvironment("VEXLO_SOAK_SECONDS", 0);
  const int64_t totalFrames = numberFromEnvironment("VEXLO_SOAK_FRAMES", kDefaultFrames);
  const int64_t seedFrames = numberFromEnvironment("VEXLO_SOAK_SEED_FRAMES", kDefaultSeedFrames);
  ASSERT_GT(seedFrames, 0);
  const SessionOptions options = optionsFromEnvironment();
  const uint64_t first = firstSeed();
  const auto started = std::chrono::steady_clock::now();
  const auto keepGoing = [&] { return seconds <= 0 || secondsSince(started) < static_cast<double>(seconds); };

  std::string seeds;
  int64_t frames = 0;
  for (uint64_t seed = first; keepGoing() && (seconds > 0 || frames < totalFrames); ++seed) {
    const int64_t budget = seconds > 0 ? seedFrames : std::min(seedFrames, totalFrames - frames);
    std::printf("soak: seed %llu, up to %lld frames\n", static_cast<unsigned long long>(seed),
                static_cast<long long>(budget));
    std::fflush(stdout);
    seeds += (seeds.empty() ? "" : " ") + std::to_string(seed);
    const auto seedStarted = std::chrono::steady_clock::now();
    Session session(seed, options);
    try {
      vexlo_soak::runRandomUser(session, budget, keepGoing);
    } catch (const std::exception& e) {
      session.giveUp(std::string("the soak stopped: ") + e.what());
    }
    frames += session.stats().frames;
    printStats(seed, session.stats(), secondsSince(seedStarted));
    if (session.failed()) {
      ADD_FAILURE() << "soak: " << session.failure() << "\nThe seed's input is in " << session.failureScript()
                    << "; replay it with vexlo-replay SCRIPT --dir EMPTY-FOLDER, or run this test with "
                    << "VEXLO_SOAK_SEED=" << seed << " VEXLO_SOAK_FRAMES=" << budget;
      break;
    }
  }
  std::printf("soak: seeds %s: %lld frames in %.1f s\n", seeds.c_str(), static_cast<long long>(frames),
              secondsSince(started));
  std::error_code ec;
  fs::remove_all(options.scratchRoot, ec);
}

std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A script the soak records replays to the same screen in vexlo-replay: the
// same input at the same virtual times, and the same editor from its start.
TEST(Soak, ARecordedScriptReplaysToTheSameScreen) {
  SessionOptions options = optionsFromEnvironment();
  options.scratchRoot += "-replay";
  fs::path script, replayFolder, soakShot;
  {
    Session session(20261215, options);
    vexlo_soak::runRandomUser(session, 2500, [] { return true; });
    ASSERT_FALSE(session.failed()) << session.failure();
    // At least one frame since the last start, so the screen is the editor's.
    if (session.input().framesRecorded() == 0) {
      ASSERT_TRUE(session.frame());
    }
    session.shot("end.bmp");
    soakShot = options.scratchRoot / "soak-end.bmp";
    fs::copy_file("end.bmp", soakShot, fs::copy_options::overwrite_existing);
    script = options.scratchRoot / "recorded.vxs";
    session.writeScript(script);
    replayFolder = options.scratchRoot / "replayed";
    fs::remove_all(replayFolder);
  }
  const fs::path log = options.scratchRoot / "replay.log";
  const std::string command = std::string("'") + REPLAY_TOOL + "' '" + script.string() + "' --dir '" +
                              replayFolder.string() + "' >'" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << fileBytes(log);
  const std::string replayed = fileBytes(replayFolder / "end.bmp");
  ASSERT_FALSE(replayed.empty()) << fileBytes(log);
  EXPECT_TRUE(replayed == fileBytes(soakShot)) << "the replayed screen differs from the soak's; script " << script;
  std::error_code ec;
  fs::remove_all(options.scratchRoot, ec);
}

}  // namespace
