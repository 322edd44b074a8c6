// The replay tool: its script reader, case by case, and the real program run
// on the example scripts in fresh folders.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/scancodes.h"
#include "raster/bmp.h"
#include "raster/image.h"
#include "script.h"

namespace {

namespace fs = std::filesystem;
namespace scan = device::scan;
using vexlo::replay::Command;
using vexlo::replay::Op;
using vexlo::replay::parseScript;

// ---------------------------------------------------------------------------
// The script reader.

struct GoodLine {
  // One script line, passed to the reader as a whole script of its own, without a trailing
  // newline.
  const char* line;
  Op op;
  // -1 means the line has no "after" prefix. The reader has to keep that apart from "after 0",
  // which is scheduled with a delay of 0.
  int64_t delayMs;
  // For "wait" this is a count of frames, for "frame" the number of the frame to reach. It stays 0
  // for the other commands.
  int64_t frames;
  std::vector<int> keys;
  // buttons is a bit mask: left is 1, right is 2, both is 3. A "click" that names no button gets
  // 1, while a bare "pointer" gets 0.
  int x, y, buttons;
  // The text to type or the screenshot's file name. Typed text is kept raw after the single blank
  // that ends the command word, so a second blank, a trailing blank and a # all survive, whereas a
  // # after a shot name starts a comment.
  const char* text;
  // False only for "type-no-enter". It is true even for commands that type nothing, so a change of
  // the default would show in nearly every row.
  bool enterHeld;
};

TEST(ReplayScript, ReadsEachCommand) {
  const GoodLine cases[] = {
      {"wait 3", Op::wait, -1, 3, {}, 0, 0, 0, "", true},
      {"frame 12", Op::frame, -1, 12, {}, 0, 0, 0, "", true},
      {"frame 0", Op::frame, -1, 0, {}, 0, 0, 0, "", true},
      {"hold q Enter F1 pgdn KpPlus", Op::hold, -1, 0,
       {scan::kQ, scan::kEnter, scan::kF1, scan::kPageDown, scan::kKeypadPlus}, 0, 0, 0, "", true},
      {"release Alt 7", Op::release, -1, 0, {scan::kAlt, scan::k7}, 0, 0, 0, "", true},
      {"release ALL", Op::releaseAll, -1, 0, {}, 0, 0, 0, "", true},
      {"press Y   # answers the question", Op::press, -1, 0, {scan::kY}, 0, 0, 0, "", true},
      {"pointer 10 20", Op::pointer, -1, 0, {}, 10, 20, 0, "", true},
      {"pointer 639 479 both", Op::pointer, -1, 0, {}, 639, 479, 3, "", true},
      {"pointer 0 0 2", Op::pointer, -1, 0, {}, 0, 0, 2, "", true},
      {"pointer 5 5 LEFT", Op::pointer, -1, 0, {}, 5, 5, 1, "", true},
      {"click 5 6", Op::click, -1, 0, {}, 5, 6, 1, "", true},
      {"click 5 6 right", Op::click, -1, 0, {}, 5, 6, 2, "", true},
      {"\t outside", Op::outside, -1, 0, {}, 0, 0, 0, "", true},
      {"close", Op::close, -1, 0, {}, 0, 0, 0, "", true},
      {"type shapes/star.poly", Op::type, -1, 0, {}, 0, 0, 0, "shapes/star.poly", true},
      {"type  two blanks, # kept ", Op::type, -1, 0, {}, 0, 0, 0, " two blanks, # kept ", true},
      {"type", Op::type, -1, 0, {}, 0, 0, 0, "", true},
      {"type-no-enter half", Op::type, -1, 0, {}, 0, 0, 0, "half", false},
      {"after 100 press y", Op::press, 100, 0, {scan::kY}, 0, 0, 0, "", true},
      {"after 0   type a b", Op::type, 0, 0, {}, 0, 0, 0, "a b", true},
      {"after 3600000 pointer 1 2 left", Op::pointer, 3600000, 0, {}, 1, 2, 1, "", true},
      {"after 5 release all", Op::releaseAll, 5, 0, {}, 0, 0, 0, "", true},
      {"after 5 close", Op::close, 5, 0, {}, 0, 0, 0, "", true},
      {"shot out/a.PNG", Op::shot, -1, 0, {}, 0, 0, 0, "out/a.PNG", true},
      {"shot b.bmp # the last frame", Op::shot, -1, 0, {}, 0, 0, 0, "b.bmp", true},
      {"expect-exit", Op::expectExit, -1, 0, {}, 0, 0, 0, "", true},
  };
  for (const GoodLine& g : cases) {
    SCOPED_TRACE(g.line);
    const auto script = parseScript(g.line, "s.vxs");
    // The message is evaluated only when the check fails, that is when there is at least one
    // error, so front() has an element to return.
    ASSERT_TRUE(script.errors.empty()) << script.errors.front();
    // An ASSERT and not an EXPECT, because the next line indexes the first command.
    ASSERT_EQ(script.commands.size(), 1u);
    const Command& c = script.commands[0];
    EXPECT_EQ(c.line, 1);
    EXPECT_EQ(c.op, g.op);
    EXPECT_EQ(c.delayMs, g.delayMs);
    EXPECT_EQ(c.frames, g.frames);
    EXPECT_EQ(c.keys, g.keys);
    EXPECT_EQ(c.x, g.x);
    EXPECT_EQ(c.y, g.y);
    EXPECT_EQ(c.buttons, g.buttons);
    EXPECT_EQ(c.text, g.text);
    EXPECT_EQ(c.enterHeld, g.enterHeld);
  }
}

TEST(ReplayScript, KeepsLineNumbersAndCountsFrames) {
  const auto script = parseScript(
      "# a comment\n"
      "\n"
      "   # an indented comment\r\n"
      "wait 2\r\n"
      "click 1 1\n"
      "after 50 press N\n"
      "frame 10\n"
      "wait 1",  // no newline at the end
      "s.vxs");
  ASSERT_TRUE(script.errors.empty()) << script.errors.front();
  std::vector<int> lines;
  for (const Command& c : script.commands) lines.push_back(c.line);
  EXPECT_EQ(lines, (std::vector<int>{4, 5, 6, 7, 8}));
  // "frame 10" is an absolute target: it brings the total to 10 whatever the click before it used
  // up, and the final "wait 1" makes it 11. The scheduled press does not extend the count.
  EXPECT_EQ(script.frames, 11);
}

// Each script has exactly one fault, and the whole message is compared, so rewording an error in
// the reader means changing it here too.
TEST(ReplayScript, ReportsEachFaultWithItsLine) {
  struct Bad {
    const char* script;
    const char* error;
  };
  const Bad cases[] = {
      {"jump 3", "s.vxs:1: unknown command \"jump\""},
      {"Wait 3", "s.vxs:1: unknown command \"Wait\""},
      {"hold Q Foo", "s.vxs:1: unknown key \"Foo\""},
      {"press F10", "s.vxs:1: unknown key \"F10\""},
      {"hold", "s.vxs:1: \"hold\" needs at least one key"},
      {"press # nothing", "s.vxs:1: \"press\" needs at least one key"},
      {"release", "s.vxs:1: \"release\" needs \"all\" or at least one key"},
      {"release all A", "s.vxs:1: too many arguments for \"release\": \"A\""},
      {"wait", "s.vxs:1: missing frame count"},
      {"wait x", "s.vxs:1: frame count must be a whole number, not \"x\""},
      {"wait 2.5", "s.vxs:1: frame count must be a whole number, not \"2.5\""},
      {"wait 0", "s.vxs:1: \"wait\" needs at least 1 frame"},
      {"wait 1 2", "s.vxs:1: too many arguments for \"wait\": \"2\""},
      {"wait 3\nframe 2", "s.vxs:2: frame 2 is in the past: 3 frames have run by this line"},
      {"frame 1000001", "s.vxs:1: the script would run past frame 1000000"},
      {"frame 999999\nclick 1 1", "s.vxs:2: the script would run past frame 1000000"},
      {"wait 1000001", "s.vxs:1: the script would run past frame 1000000"},
      {"wait 1\nwait 9223372036854775807", "s.vxs:2: the script would run past frame 1000000"},
      {"frame 1000000\nwait 9223372036854775807", "s.vxs:2: the script would run past frame 1000000"},
      {"pointer 640 0",
       "s.vxs:1: (640, 0) is off the 640 x 480 screen; \"outside\" moves the pointer out of the window"},
      {"click 1 -1", "s.vxs:1: (1, -1) is off the 640 x 480 screen; \"outside\" moves the pointer out of the window"},
      {"pointer 1", "s.vxs:1: missing y"},
      {"pointer 1 1 middle", "s.vxs:1: unknown buttons \"middle\": use left, right, both, none or 0..3"},
      {"pointer 1 1 4", "s.vxs:1: unknown buttons \"4\": use left, right, both, none or 0..3"},
      {"click 1 2 left extra", "s.vxs:1: too many arguments for \"click\": \"extra\""},
      {"close now", "s.vxs:1: too many arguments for \"close\": \"now\""},
      {"shot", "s.vxs:1: \"shot\" needs a file name"},
      {"shot a.jpg", "s.vxs:1: screenshot name \"a.jpg\" must end in .png or .bmp"},
      {"shot a.png b.png", "s.vxs:1: too many arguments for \"shot\": \"b.png\""},
      {"after", "s.vxs:1: missing delay"},
      {"after 10", "s.vxs:1: \"after\" needs an input command after the delay"},
      {"after -1 press Y", "s.vxs:1: delay must lie in 0..3600000 ms"},
      {"after 3600001 press Y", "s.vxs:1: delay must lie in 0..3600000 ms"},
      {"after 10 wait 1",
       "s.vxs:1: \"wait\" cannot be scheduled; \"after\" takes hold, release, press, pointer, outside, type, "
       "type-no-enter or close"},
      {"after 10 shot a.png",
       "s.vxs:1: \"shot\" cannot be scheduled; \"after\" takes hold, release, press, pointer, outside, type, "
       "type-no-enter or close"},
      {"after 10 after 10 press Y", "s.vxs:1: \"after\" cannot be nested"},
      {"after 10 hold Nope", "s.vxs:1: unknown key \"Nope\""},
      {"expect-exit\n# fine\n\nwait 1", "s.vxs:4: nothing but comments may follow \"expect-exit\" (line 1)"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.script);
    const auto script = parseScript(b.script, "s.vxs");
    // Exactly one error: a faulty line reports its first fault and does not set off further
    // messages.
    ASSERT_EQ(script.errors.size(), 1u);
    EXPECT_EQ(script.errors[0], b.error);
  }
}

// The reader goes on after a faulty line, and the errors come out in line order. The file name is
// put in front just as it was passed in, folder included.
TEST(ReplayScript, ReportsEveryFaultyLineNotJustTheFirst) {
  const auto script = parseScript("wait 1\njump\nwait 1\nhold Nope\npress Y\n", "dir/x.vxs");
  EXPECT_EQ(script.errors,
            (std::vector<std::string>{"dir/x.vxs:2: unknown command \"jump\"", "dir/x.vxs:4: unknown key \"Nope\""}));
}

// Key names match in either case ("z", "f9", "DOWN"), unlike command words, where "Wait" is
// refused. An unknown name, the empty one included, gives -1.
TEST(ReplayScript, NamesEveryKeyWithItsScanCode) {
  struct Key {
    const char* name;
    int code;
  };
  const Key cases[] = {
      {"A", scan::kA},         {"z", scan::kZ},         {"m", scan::kM},         {"0", scan::k0},
      {"9", scan::k9},         {"F1", scan::kF1},       {"f9", scan::kF9},       {"Up", scan::kUp},
      {"DOWN", scan::kDown},   {"left", scan::kLeft},   {"Right", scan::kRight}, {"PgUp", scan::kPageUp},
      {"PgDn", scan::kPageDown}, {"Tab", scan::kTab},   {"Enter", scan::kEnter}, {"Alt", scan::kAlt},
      {"Space", scan::kSpace}, {"Escape", scan::kEscape}, {"Backspace", scan::kBackspace},
      {"KpPlus", scan::kKeypadPlus}, {"KpMinus", scan::kKeypadMinus},
      {"F10", -1},             {"", -1},                {"Ctrl", -1},            {"AA", -1},
  };
  for (const Key& k : cases) EXPECT_EQ(vexlo::replay::keyCode(k.name), k.code) << k.name;
  // Every letter has a key of its own.
  std::vector<int> letters;
  for (char c = 'a'; c <= 'z'; ++c) letters.push_back(vexlo::replay::keyCode(std::string(1, c)));
  // Rules out -1, so a letter missing from the table is reported as such and not only as a
  // duplicate.
  for (int code : letters) EXPECT_GT(code, 0);
  // adjacent_find sees only neighbours, so equal codes must first be sorted next to each other. It
  // returns end() when there are none.
  std::sort(letters.begin(), letters.end());
  EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end());
}

// ---------------------------------------------------------------------------
// The real program.

struct RunResult {
  // Outside the 0..255 range of exit statuses, so it cannot be mistaken for one.
  int status = -1;
  std::string out;
  std::string err;
};

// Reads in binary so that screenshots compare byte for byte. A file that cannot be opened gives an
// empty string and no error, so callers for whom that matters must check for it.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test its own temporary folders and a way to run the tool in them. Every folder comes
// from freshDir, which records it in dirs_ for removal.
class ReplayTool : public ::testing::Test {
 protected:
  // googletest calls this even when a failed ASSERT has left the test early, so the folders go in
  // that case too.
  void TearDown() override {
    for (const fs::path& d : dirs_) fs::remove_all(d);
  }

  fs::path freshDir() {
    std::string pattern = (fs::temp_directory_path() / "vexlo_replay_test_XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in pattern itself, so the path may only be
    // recorded after this call.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dirs_.emplace_back(pattern);
    return dirs_.back();
  }

  // Runs the program in `dir` (also its working folder), output captured
  // outside it.
  RunResult run(const fs::path& script, const fs::path& dir) {
    // The logs get a folder of their own because the tests list everything in `dir` and expect to
    // find only what the tool left there.
    const fs::path logs = freshDir();
    // The single quotes let paths contain blanks, but a path must not contain a single quote
    // itself. Because of the cd, the tool and script paths have to be absolute. If the cd fails,
    // && keeps the tool from running in the wrong folder.
    const std::string command = "cd '" + dir.string() + "' && '" REPLAY_TOOL "' '" + script.string() + "' >'" +
                                (logs / "out").string() + "' 2>'" + (logs / "err").string() + "'";
    const int raw = std::system(command.c_str());
    RunResult r;
    // system returns a wait status, not an exit status, so 3 from the tool would arrive as 768 on
    // Linux. The value describes the shell; a tool killed by a signal shows up as a nonzero status
    // or as -1, never as 0.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(logs / "out");
    r.err = readFile(logs / "err");
    return r;
  }

  // The script is put in a new folder, apart from the one the tool runs in, so it never appears in
  // that folder's listing.
  fs::path writeScript(const std::string& name, const std::string& text) {
    const fs::path p = freshDir() / name;
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before the tool reads it.
    std::ofstream(p) << text;
    return p;
  }

  std::vector<fs::path> dirs_;
};

fs::path example(const char* name) { return fs::path(REPLAY_EXAMPLES) / name; }

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted to compare equal to a
  // written-out list.
  std::sort(names.begin(), names.end());
  return names;
}

// Decodes a PNG into 0xFFRRGGBB pixels.
raster::Image readPng(const fs::path& p) {
  // libpng's simplified API needs the struct zeroed and its version set before the first call.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  raster::Image out;
  if (!png_image_begin_read_from_file(&img, p.c_str())) return out;
  // Set after the header is read and before PNG_IMAGE_SIZE, which works out the buffer from this
  // format. libpng then converts whatever the file holds to three bytes a pixel.
  img.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means tightly packed rows, which the loop below relies on when it walks the
  // buffer without gaps.
  if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return out;
  out.width = static_cast<int32_t>(img.width);
  out.height = static_cast<int32_t>(img.height);
  // Three bytes make one pixel: 255, 0, 0 becomes 0xFFFF0000. The top byte is always 0xFF, since
  // no alpha was read.
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    out.pixels.push_back(0xFF000000u | uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  }
  return out;
}

// Pixels are stored row by row: (220, 240) in a 640 wide image is index 240 * 640 + 220 = 153820.
// Nothing checks the range, so callers must establish the image's size first.
uint32_t at(const raster::Image& img, int x, int y) { return img.pixels[static_cast<size_t>(y) * img.width + x]; }

TEST_F(ReplayTool, DrawSquareGivesTheSameBytesInTwoFreshFoldersAndClosesTheOutline) {
  const fs::path first = freshDir(), second = freshDir();
  for (const fs::path& dir : {first, second}) {
    const RunResult r = run(example("draw-square.vxs"), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("still running after 12 frames"), std::string::npos) << r.out;
    // The icon sheets copied in for start-up are gone again.
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"draw-square.png"});
  }
  const std::string bytes = readFile(first / "draw-square.png");
  // Two missing files would both read as empty and compare equal, so the comparison below means
  // something only after this check.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes, readFile(second / "draw-square.png"));

  const raster::Image shot = readPng(first / "draw-square.png");
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  // The corners are (220, 140), (420, 140), (420, 340), (220, 340), drawn in
  // red. The left side exists only because E closed the outline.
  struct Pixel {
    int x, y;
    uint32_t colour;
  };
  // The three red points are the midpoints of their sides, 100 pixels from the nearest corner, so
  // they show drawn lines and not just vertices.
  const Pixel pixels[] = {
      {220, 240, 0xFFFF0000},  // closing segment, back to vertex 0
      {420, 240, 0xFFFF0000},  // right side
      {320, 140, 0xFFFF0000},  // top side
      {320, 240, 0xFF000000},  // inside: outlines only
  };
  for (const Pixel& p : pixels) EXPECT_EQ(at(shot, p.x, p.y), p.colour) << p.x << ", " << p.y;
}

TEST_F(ReplayTool, PngAndBmpShotsOfOneFrameHoldTheSamePixels) {
  const fs::path dir = freshDir();
  // No wait stands between the two shots, so both show the same picture. The test does not create
  // the folder sub; the tool has to.
  const fs::path script =
      writeScript("both.vxs", "click 632 32\nclick 100 100\nclick 300 200\nshot a.png\nshot sub/a.bmp\n");
  const RunResult r = run(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const raster::Image png = readPng(dir / "a.png");
  raster::Image bmp = raster::makeImage(640, 480);
  ASSERT_EQ(raster::loadBmpInto(bmp, (dir / "sub/a.bmp").string()), raster::kBmpLoaded);
  // readPng returns no pixels when it fails, which is caught here before any pixel is looked up.
  ASSERT_EQ(png.pixels.size(), bmp.pixels.size());
  // readPng sets the top byte of each pixel, so it is set here as well and only the colours are
  // compared.
  for (uint32_t& p : bmp.pixels) p |= 0xFF000000u;
  EXPECT_TRUE(png.pixels == bmp.pixels);
  // The segment runs from (100, 100) to (300, 200), which puts its midpoint at ((100 + 300) / 2,
  // (100 + 200) / 2) = (200, 150).
  EXPECT_EQ(at(png, 200, 150), 0xFF0000FFu);  // the blue segment's midpoint
}

// Status 0 alone does not prove that the editor quit, since a script that ends with it still
// running exits with 0 too. The printed line tells the two apart.
TEST_F(ReplayTool, QuitAnsweredYesEndsWithStatusZero) {
  const RunResult r = run(example("quit.vxs"), freshDir());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("the editor quit after 4 frames, exit status 0"), std::string::npos) << r.out;
}

TEST_F(ReplayTool, ScriptFaults) {
  struct Case {
    const char* script;
    // 2 for a script refused while it is read, 4 for one that fails while it runs.
    int status;
    const char* stderrHas;
  };
  const Case cases[] = {
      // Checked before anything runs: the shot on line 1 is never taken.
      {"shot early.png\nhold Nope\n", 2, "s.vxs:2: unknown key \"Nope\""},
      // A question nobody answers: the device gives up inside frame 2.
      {"wait 2\npress Q\nwait 5\nshot late.png\n", 4, "s.vxs:3: the replay stopped in frame 2"},
      {"wait 1\nexpect-exit\n", 4,
       "s.vxs:2: the editor should have quit by now, but it is still running after 1 frame"},
      {"wait 1\nshot /dev/null/a.png\n", 4, "s.vxs:2: could not write the screenshot /dev/null/a.png"},
      {"wait 1\nshot /dev/null/a.bmp\n", 4, "s.vxs:2: could not write the screenshot /dev/null/a.bmp"},
      {"press Q\nafter 100 press Y\nwait 1\nshot late.png\n", 4,
       "s.vxs:4: the editor has already quit (after 1 frame); nothing is left for this line to act on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const fs::path dir = freshDir();
    const RunResult r = run(writeScript("s.vxs", c.script), dir);
    EXPECT_EQ(r.status, c.status);
    // Searched for as a substring, so a folder in front of s.vxs and other output around the
    // message do not matter.
    EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << r.err;
    // The script and logs are kept elsewhere, so anything found here was left by the tool: a
    // screenshot that should not have been taken, or its own start-up files after a failed run.
    EXPECT_TRUE(filesIn(dir).empty());
  }
}

}  // namespace
