// Files opened from outside the prompts (the command line's file, files
// dropped on the window) and the window title. Opening by name must leave
// the editor exactly as the prompt command with that name typed does, so
// each case runs twice, once through the prompt and once the new way, and
// the two editors are compared field by field and pixel by pixel.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "device/scancodes.h"
#include "editor_fixture.h"
#include "file_open.h"
#include "kestrum/shape_file.h"
#include "raster/bmp_write.h"
#include "title.h"

namespace {

using vexlo_test::EditorTest;
using vexlo_test::typeLater;
namespace scan = device::scan;
namespace fs = std::filesystem;

void writeFile(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

// A closed triangle as the editor saves it.
const char* const kTriangle =
    "-60\r\n-60\r\n4294967295\r\n 0\r\n 60\r\n-60\r\n4294967295\r\n 0\r\n"
    " 60\r\n 60\r\n4294967295\r\n 0\r\n-60\r\n-60\r\n4294967295\r\n 0\r\n";

// Everything a load can change, and the screen.
struct Outcome {
  std::string workingFile, messageText, typedFileName, bitmapFileName;
  double messageFrames = 0;
  std::vector<double> coordinates;
  std::vector<uint32_t> colours;
  double angle = 0, scale = 0;
  int32_t historyCount = 0, editLatch = 0;
  int32_t spriteVisible = 0, spriteWidth = 0, spriteHeight = 0;
  std::vector<raster::Colour> sprite, screen;
  bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(const vexlo::EditorState& s) {
  Outcome o;
  o.workingFile = s.workingFile;
  o.messageText = s.messageText;
  o.typedFileName = s.typedFileName;
  o.bitmapFileName = s.bitmapFileName;
  o.messageFrames = s.messageFrames;
  for (int32_t i = 0; i < s.workingPolygon.vertexCount; ++i) {
    const kestrum::Vertex& v = s.workingPolygon.vertices[i];
    o.coordinates.insert(o.coordinates.end(), {v.x, v.y});
    o.colours.insert(o.colours.end(), {v.colour, static_cast<uint32_t>(v.penUp)});
  }
  o.angle = s.workingPolygon.angle;
  o.scale = s.workingPolygon.scale;
  o.historyCount = s.historyCount;
  o.editLatch = s.editLatch;
  o.spriteVisible = s.spriteVisible;
  o.spriteWidth = s.spriteWidth;
  o.spriteHeight = s.spriteHeight;
  o.sprite = s.spriteImage.pixels;
  o.screen = raster::screen().pixels;
  return o;
}

enum class Kind { shape, bitmap };

struct Case {
  const char* what;
  const char* name;  // as typed, and as opened
  Kind promptKind;   // the prompt command that must match: F3 or F7
};

class FileOpenTest : public EditorTest {
 protected:
  // The files every case may name, in the test's working folder.
  void writeFiles() {
    writeFile("tri.txt", kTriangle);
    writeFile("notes.txt", "not a shape at all\nline two\n");
    writeFile("BMfake.txt", "BM but no bitmap behind the two letters");
    raster::Image pic = raster::makeImage(40, 30);
    std::fill(pic.pixels.begin(), pic.pixels.end(), 0xFF3366CCu);
    ASSERT_TRUE(raster::writeBmp(pic, "pic.bmp"));
    fs::create_directories("folder");
    fs::create_directories("sub");
    writeFile("sub/inner.txt", kTriangle);
  }

  // A fresh editor with a vertex of its own, so a load that changes nothing
  // shows it, and the pointer on the screen.
  void freshEditor() {
    device::script::reset();
    startEditor();
    addVertexAt(10, 10);
    pointer(500, 300);
    frames(2);
  }

  Outcome throughPrompt(const Case& c) {
    freshEditor();
    typeLater(c.name);
    holdKeyFor(c.promptKind == Kind::shape ? scan::kF3 : scan::kF7, 1);
    frames(3);
    return outcomeOf(*state_);
  }

  Outcome throughDrop(const Case& c) {
    freshEditor();
    device::script::dropFile(c.name);
    frames(5);  // as many as the prompt's: the key's frame, its release, 3 more
    return outcomeOf(*state_);
  }
};

const Case kCases[] = {
    {"a shape file", "tri.txt", Kind::shape},
    {"a shape file in a folder, by its path", "sub/inner.txt", Kind::shape},
    {"a missing file", "missing.txt", Kind::shape},
    {"a folder", "folder", Kind::shape},
    {"a text file that is no shape", "notes.txt", Kind::shape},
    {"a bitmap", "pic.bmp", Kind::bitmap},
    {"a file starting with BM that is no bitmap", "BMfake.txt", Kind::bitmap},
};

TEST_F(FileOpenTest, ADroppedFileLoadsAsItsPromptCommandWould) {
  writeSheets();
  writeFiles();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Outcome prompt = throughPrompt(c);
    const Outcome drop = throughDrop(c);
    EXPECT_EQ(drop.workingFile, prompt.workingFile);
    EXPECT_EQ(drop.messageText, prompt.messageText);
    EXPECT_EQ(drop.coordinates, prompt.coordinates);
    EXPECT_EQ(drop.spriteWidth, prompt.spriteWidth);
    EXPECT_TRUE(drop == prompt) << "some field or pixel differs";
  }
}

TEST_F(FileOpenTest, TheBitmapTestIsTheFirstTwoBytes) {
  writeSheets();
  writeFiles();
  writeFile("B.txt", "B");
  writeFile("bm.txt", "bm");
  EXPECT_TRUE(vexlo::looksLikeBitmap("pic.bmp"));
  EXPECT_TRUE(vexlo::looksLikeBitmap("BMfake.txt"));
  EXPECT_FALSE(vexlo::looksLikeBitmap("tri.txt"));
  EXPECT_FALSE(vexlo::looksLikeBitmap("B.txt"));
  EXPECT_FALSE(vexlo::looksLikeBitmap("bm.txt"));
  EXPECT_FALSE(vexlo::looksLikeBitmap("folder"));
  EXPECT_FALSE(vexlo::looksLikeBitmap("missing.txt"));
}

TEST_F(FileOpenTest, SeveralDropsLoadInTheOrderDropped) {
  writeSheets();
  writeFiles();
  startEditor();
  device::script::dropFile("pic.bmp");
  device::script::dropFile("tri.txt");
  frames(1);
  EXPECT_EQ(state_->spriteWidth, 40);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 4);
  EXPECT_EQ(state_->workingFile, "tri.txt");
}

// The command line's file is opened before the first frame; four frames
// later the editor matches one whose prompt loaded the file in the first
// frame's command phase, after that frame had drawn its panel.
TEST_F(FileOpenTest, TheCommandLineFileLoadsAsF3WouldBeforeTheFirstFrame) {
  writeSheets();
  writeFiles();
  for (const Case& c : kCases) {
    if (c.promptKind != Kind::shape) continue;
    SCOPED_TRACE(c.what);
    device::script::reset();
    startEditor();
    typeLater(c.name);
    holdKeyFor(scan::kF3, 1);  // the load, then one frame
    frames(3);
    const Outcome prompt = outcomeOf(*state_);

    device::script::reset();
    startEditor();
    vexlo::openShapeFile(*state_, c.name);
    frames(4);
    const Outcome atStart = outcomeOf(*state_);
    EXPECT_EQ(atStart.workingFile, prompt.workingFile);
    EXPECT_EQ(atStart.messageText, prompt.messageText);
    EXPECT_TRUE(atStart == prompt) << "some field or pixel differs";
  }
}

TEST_F(FileOpenTest, TheTitleNamesTheFileAndMarksEdits) {
  writeSheets();
  writeFiles();
  startEditor();
  frames(1);
  EXPECT_EQ(device::script::title(), "Vexlo");
  pointer(300, 200);
  click(300, 200);
  EXPECT_EQ(device::script::title(), "Vexlo *");

  typeLater("saved.txt");
  holdKeyFor(scan::kF2, 1);
  EXPECT_EQ(device::script::title(), "Vexlo \u2014 saved.txt");

  click(350, 200);
  EXPECT_EQ(device::script::title(), "Vexlo \u2014 saved.txt *");
  // Undo back to what was saved: nothing differs from the file any more.
  device::script::holdKey(scan::kAlt);
  holdKeyFor(scan::kU, 1);
  device::script::releaseKey(scan::kAlt);
  frames(1);
  EXPECT_EQ(device::script::title(), "Vexlo \u2014 saved.txt");

  // F1 saves under the working file's name and clears the mark.
  click(350, 250);
  EXPECT_EQ(device::script::title(), "Vexlo \u2014 saved.txt *");
  holdKeyFor(scan::kF1, 1);
  EXPECT_EQ(device::script::title(), "Vexlo \u2014 saved.txt");

  // A load clears it too; a path shows only its last part.
  click(100, 100);
  device::script::dropFile("sub/inner.txt");
  frames(1);
  EXPECT_EQ(device::script::title(), "Vexlo \u2014 inner.txt");

  // A name that finds no file becomes the working file and keeps the
  // shape: still nothing edited since the last load.
  typeLater("new.txt");
  holdKeyFor(scan::kF3, 1);
  EXPECT_EQ(device::script::title(), "Vexlo \u2014 new.txt");
  click(100, 100);
  EXPECT_EQ(device::script::title(), "Vexlo \u2014 new.txt *");

  // A change that keeps the vertex count shows once it is recorded: the
  // scale command.
  holdKeyFor(scan::kF1, 1);
  EXPECT_EQ(device::script::title(), "Vexlo \u2014 new.txt");
  typeLater("2");
  holdKeyFor(scan::kL, 1);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 5);
  EXPECT_EQ(device::script::title(), "Vexlo \u2014 new.txt *");

  // Emptying the shape is an edit too.
  device::script::dropFile("tri.txt");
  frames(1);
  EXPECT_EQ(device::script::title(), "Vexlo \u2014 tri.txt");
  // N asks; the question waits for N's release, then Y answers.
  device::script::schedule(device::script::nowMicros() + 50'000, [] { device::script::releaseKey(scan::kN); });
  vexlo_test::pressLater(scan::kY);
  device::script::holdKey(scan::kN);
  frames(1);
  device::script::releaseKey(scan::kY);
  frames(1);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 0);
  EXPECT_EQ(device::script::title(), "Vexlo \u2014 tri.txt *");
}

TEST(ShapeDigest, ChangesWithEveryField) {
  kestrum::Polygon a;
  EXPECT_EQ(vexlo::shapeDigest(a), 0u);
  kestrum::ADDVERTEX(a, 1.0, 2.0, 0xFFFFFFFF, 0, 1);
  const uint64_t base = vexlo::shapeDigest(a);
  EXPECT_NE(base, 0u);
  struct Change {
    const char* what;
    void (*apply)(kestrum::Vertex&);
  };
  const Change changes[] = {
      {"x", [](kestrum::Vertex& v) { v.x = 1.5; }},
      {"y", [](kestrum::Vertex& v) { v.y = -2.0; }},
      {"colour", [](kestrum::Vertex& v) { v.colour = 0xFFFFFFFE; }},
      {"pen-up", [](kestrum::Vertex& v) { v.penUp = 1; }},
  };
  for (const Change& c : changes) {
    kestrum::Polygon b;
    kestrum::ADDVERTEX(b, 1.0, 2.0, 0xFFFFFFFF, 0, 1);
    c.apply(b.vertices[0]);
    EXPECT_NE(vexlo::shapeDigest(b), base) << c.what;
  }
  kestrum::Polygon zero, negativeZero;
  kestrum::ADDVERTEX(zero, 0.0, 0.0, 0, 0, 1);
  kestrum::ADDVERTEX(negativeZero, -0.0, 0.0, 0, 0, 1);
  EXPECT_NE(vexlo::shapeDigest(zero), vexlo::shapeDigest(negativeZero));  // they save differently
  kestrum::ADDVERTEX(a, 1.0, 2.0, 0xFFFFFFFF, 0, 1);
  EXPECT_NE(vexlo::shapeDigest(a), base);
}

}  // namespace
