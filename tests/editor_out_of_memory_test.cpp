// The editor when memory runs out: every edit, load and history step that
// cannot get its memory says "Not enough memory" and changes nothing, and
// the editor goes on: undo, save and quit still work.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "allocation_probe.h"
#include "device/scancodes.h"
#include "editor_fixture.h"
#include "kestrum/internal/shape_file_text.h"
#include "kestrum/shape_file.h"

namespace {

namespace scan = device::scan;
using vexlo_test::EditorTest;

constexpr const char* kNotEnoughMemory = "Not enough memory";

std::vector<kestrum::Vertex> recordsOf(const kestrum::Polygon& p) {
  return std::vector<kestrum::Vertex>(p.vertices, p.vertices + p.vertexCount);
}

bool sameRecords(const kestrum::Polygon& p, const std::vector<kestrum::Vertex>& records) {
  return p.vertexCount == static_cast<int32_t>(records.size()) &&
         (records.empty() || std::memcmp(p.vertices, records.data(), sizeof(kestrum::Vertex) * records.size()) == 0);
}

class OutOfMemoryTest : public EditorTest {
 public:
  // For the cases' actions.
  using EditorTest::click;
  using EditorTest::frames;
  using EditorTest::holdKeyFor;
  using EditorTest::pointer;
  void typeLine(const std::string& line) { vexlo_test::typeLater(line); }

 protected:
  // A working shape of n vertices (24 bytes each) on the screen, selected
  // vertex in the middle, and an edit recorded in the history.
  void startWithShape(int n) {
    startEditor();
    std::vector<kestrum::Vertex> vertices;
    for (int i = 0; i < n; ++i) vertices.emplace_back(-200 + 400.0 * i / n, (i % 2) * 50.0, 0xFFFFFFFF, 0);
    kestrum::ADDVERTICES(state_->workingPolygon, vertices.data(), n, 1);
    state_->selectedVertex = n / 2;
    click(100, 100);  // one vertex more, and a snapshot of the shape
    ASSERT_EQ(state_->workingPolygon.vertexCount, n + 1);
    state_->selectedVertex = n / 2;
    state_->messageText.clear();
  }
};

// Larger than any allocation a frame makes for itself; smaller than the
// arrays of the 50,001-vertex shape (1.2 MB).
constexpr size_t kFailFrom = 512 * 1024;

TEST_F(OutOfMemoryTest, EditsThatNeedMemoryChangeNothingAndSaySo) {
  struct Case {
    const char* name;
    std::function<void(OutOfMemoryTest&)> act;
  };
  const Case cases[] = {
      {"a left click appends, and holding the button drags nothing",
       [](OutOfMemoryTest& t) {
         t.pointer(200, 300, 1);
         t.frames(3);
         t.pointer(250, 320, 1);
         t.frames(3);
         t.pointer(250, 320, 0);
         t.frames(1);
       }},
      {"E closes", [](OutOfMemoryTest& t) { t.holdKeyFor(scan::kE, 1); }},
      {"M mirrors", [](OutOfMemoryTest& t) { t.holdKeyFor(scan::kM, 1); }},
      {"V removes the selected vertex", [](OutOfMemoryTest& t) { t.holdKeyFor(scan::kV, 1); }},
      {"an insert click",
       [](OutOfMemoryTest& t) {
         t.holdKeyFor(scan::kI, 1);
         t.click(300, 200);
       }},
      {"F3 loads a large file",
       [](OutOfMemoryTest& t) {
         t.typeLine("large.txt");
         t.holdKeyFor(scan::kF3, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startWithShape(50000);
    {
      // A file as large as the shape, for the load.
      const std::vector<kestrum::Vertex> records = recordsOf(state_->workingPolygon);
      std::ofstream("large.txt", std::ios::binary)
          << kestrum::shape_file::formatRecords(const_cast<kestrum::Vertex*>(records.data()),
                                              static_cast<int32_t>(records.size()))
                 .view();
    }
    state_->workingPolygon.angle = 0.25;
    state_->workingPolygon.scale = 1.5;
    const std::vector<kestrum::Vertex> before = recordsOf(state_->workingPolygon);
    const int32_t selected = state_->selectedVertex;
    const int32_t historyCount = state_->historyCount;
    {
      allocation_probe::FailingFrom failing(kFailFrom);
      c.act(*this);
    }
    EXPECT_EQ(state_->messageText, kNotEnoughMemory);
    EXPECT_TRUE(sameRecords(state_->workingPolygon, before));
    EXPECT_EQ(state_->workingPolygon.angle, 0.25);
    EXPECT_EQ(state_->workingPolygon.scale, 1.5);
    EXPECT_EQ(state_->selectedVertex, selected);
    EXPECT_EQ(state_->workingFile, "");
    // The release after the edit asked for a snapshot, which did not fit
    // either: the history is as it was.
    EXPECT_EQ(state_->historyCount, historyCount);
    // With memory again, the editor goes on: an edit is made and recorded.
    // (A failed append holds off editing until the frame after the button
    // is released, as a shift-centre click does.)
    frames(1);
    click(400, 100);
    EXPECT_EQ(state_->workingPolygon.vertexCount, static_cast<int32_t>(before.size()) + 1);
    EXPECT_EQ(state_->historyCount, historyCount + 1);
  }
}

TEST_F(OutOfMemoryTest, ACompareShapeTooLargeLeavesTheOldOne) {
  startWithShape(50000);
  ASSERT_TRUE(kestrum::SAVE_POLYGON("large.txt", state_->workingPolygon));
  kestrum::ADDVERTEX(state_->comparePolygon, 1, 2, 0xFFFF0000, 0, 1);
  {
    allocation_probe::FailingFrom failing(kFailFrom);
    typeLine("large.txt");
    holdKeyFor(scan::kF5, 1);
  }
  EXPECT_EQ(state_->messageText, kNotEnoughMemory);
  ASSERT_EQ(state_->comparePolygon.vertexCount, 1);
  EXPECT_EQ(state_->comparePolygon.vertices[0].x, 1.0);
}

// The process's virtual memory in bytes.
size_t addressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// Presses M until memory runs out, under a limit on the process's address
// space, then undoes, saves and quits. Returns what went wrong.
std::string mirrorStorm(OutOfMemoryTest& t, vexlo::EditorState& state) {
  t.click(300, 250);
  t.click(310, 240);
  t.holdKeyFor(scan::kT, 1);  // markers off: a million circles a frame make the storm slow
  if (state.workingPolygon.vertexCount != 2) return "the two clicks did not make two vertices";
  rlimit previous{};
  ::getrlimit(RLIMIT_AS, &previous);
  rlimit limited = previous;
  limited.rlim_cur = addressSpaceInUse() + (size_t{384} << 20);
  if (::setrlimit(RLIMIT_AS, &limited) != 0) return "could not limit the address space";

  int32_t count = 2;
  bool failed = false;
  for (int press = 0; press < 25; ++press) {
    t.holdKeyFor(scan::kM, 1);
    const int32_t now = state.workingPolygon.vertexCount;
    if (state.messageText == kNotEnoughMemory) {
      failed = true;
      if (now != count) return "a mirror that ran out of memory changed the shape";
    } else if (now != 2 * count - 1) {
      return "a mirror gave " + std::to_string(now) + " vertices from " + std::to_string(count);
    }
    count = now;
  }
  if (!failed) return "the storm never ran out of memory";

  // Undo steps back until the shape is smaller than the one the storm ended with.
  const int32_t stormEnd = count;
  for (int i = 0; i < 3 && state.workingPolygon.vertexCount == stormEnd; ++i) {
    device::script::holdKey(scan::kAlt);
    t.holdKeyFor(scan::kU, 1);
    device::script::releaseAllKeys();
    t.frames(1);
  }
  if (state.workingPolygon.vertexCount != (stormEnd + 1) / 2) return "undo did not step back";

  vexlo_test::typeLater("storm.txt");
  t.holdKeyFor(scan::kF2, 1);
  if (state.messageText != "Polyline saved in storm.txt") return "save: " + state.messageText;
  ::setrlimit(RLIMIT_AS, &previous);  // room to read the file back
  kestrum::Polygon saved;
  if (!kestrum::LOAD_POLYGON("storm.txt", saved)) return "the saved file does not load";
  if (!sameRecords(saved, recordsOf(state.workingPolygon))) return "the saved file holds another shape";

  device::script::holdKey(scan::kQ);
  device::script::schedule(device::script::nowMicros() + 30'000, [] { device::script::releaseKey(scan::kQ); });
  vexlo_test::pressLater(scan::kY, 90'000);
  if (vexlo::runFrame(state) != vexlo::FrameOutcome::quit) return "Q and Y did not quit";
  return "";
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

using OutOfMemoryDeathTest = OutOfMemoryTest;

TEST_F(OutOfMemoryDeathTest, MirrorStormUnderAMemoryLimitEndsWithAWorkingEditor) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit allows";
  startEditor();
  EXPECT_EXIT(
      {
        const std::string problem = mirrorStorm(*this, *state_);
        std::fprintf(stderr, "%s\n", problem.empty() ? "storm weathered" : problem.c_str());
        std::fflush(stderr);
        std::_Exit(problem.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "storm weathered");
}

}  // namespace
