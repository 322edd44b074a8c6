// Files whose names start with a dot are plain files: they load, as shapes
// and as backdrops, by every way of naming a file, and a save after such a
// load writes the loaded shape back instead of an empty one.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "device/scancodes.h"
#include "editor_fixture.h"
#include "file_open.h"
#include "kestrum/shape_file.h"
#include "raster/bmp_write.h"

namespace {

using vexlo_test::EditorTest;
using vexlo_test::typeLater;
namespace scan = device::scan;
namespace fs = std::filesystem;

std::string fileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DotFilesTest : public EditorTest {
 protected:
  void command(int key, const std::string& line) {
    typeLater(line);
    holdKeyFor(key, 1);
  }
};

enum class Way { prompt, drop, commandLine };

TEST_F(DotFilesTest, ASavedDotFileLoadsBackAndTheNextSaveKeepsItsBytes) {
  const char* const names[] = {".hidden.poly", "..two-dots.poly", "sub/.inner.poly", "./.here.poly"};
  const struct {
    const char* what;
    Way way;
  } ways[] = {{"F3", Way::prompt}, {"dropped on the window", Way::drop}, {"vexlo FILE", Way::commandLine}};
  fs::create_directories(dir_ / "sub");
  for (const char* name : names) {
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(name) + ", " + way.what);
      // One session draws a triangle and saves it with F2.
      device::script::reset();
      startEditor();
      addVertexAt(-60, -60);
      addVertexAt(60, -60);
      addVertexAt(60, 60, 0xFFFF0000);
      command(scan::kF2, name);
      ASSERT_EQ(state_->messageText, std::string("Polyline saved in ") + name);
      const std::string saved = fileText(name);
      ASSERT_FALSE(saved.empty());

      // The next one, empty, opens it and saves with F1.
      device::script::reset();
      startEditor();
      switch (way.way) {
        case Way::prompt: command(scan::kF3, name); break;
        case Way::drop:
          device::script::dropFile(name);
          frames(2);
          break;
        case Way::commandLine:
          vexlo::openShapeFile(*state_, name);
          frames(2);
          break;
      }
      EXPECT_EQ(state_->workingPolygon.vertexCount, 3);
      EXPECT_EQ(state_->workingFile, name);
      EXPECT_EQ(state_->messageText, std::string("Loaded file ") + name);
      holdKeyFor(scan::kF1, 1);
      EXPECT_EQ(state_->messageText, std::string("Polyline saved in ") + name);
      EXPECT_EQ(fileText(name), saved) << "the save after the load changed the file";
      fs::remove(name);
    }
  }
}

TEST_F(DotFilesTest, ADotBitmapLoadsAsTheBackdrop) {
  raster::Image pic = raster::makeImage(40, 30);
  std::fill(pic.pixels.begin(), pic.pixels.end(), 0xFF3366CCu);
  ASSERT_TRUE(raster::writeBmp(pic, ".backdrop.bmp"));
  startEditor();
  command(scan::kF7, ".backdrop.bmp");
  EXPECT_EQ(state_->spriteWidth, 40);
  EXPECT_EQ(state_->spriteHeight, 30);
  device::script::reset();
  startEditor();
  device::script::dropFile(".backdrop.bmp");  // a dropped bitmap, told by its first bytes
  frames(2);
  EXPECT_EQ(state_->spriteWidth, 40);
}

TEST(ShapeFileExists, ALeadingDotIsPartOfTheName) {
  const fs::path dir = fs::temp_directory_path() / ("vexlo_dot_exists_" + std::to_string(::getpid()));
  fs::create_directories(dir / ".folder");
  std::ofstream(dir / ".shape") << "1,2,3,4";
  std::ofstream(dir / ".folder" / ".x") << "1,2,3,4";
  EXPECT_TRUE(kestrum::SHAPEFILEEXISTS((dir / ".shape").string()));
  EXPECT_TRUE(kestrum::SHAPEFILEEXISTS((dir / ".folder" / ".x").string()));
  // Folders are still no files, whatever their name.
  EXPECT_FALSE(kestrum::SHAPEFILEEXISTS((dir / ".folder").string()));
  EXPECT_FALSE(kestrum::SHAPEFILEEXISTS((dir / ".").string()));
  EXPECT_FALSE(kestrum::SHAPEFILEEXISTS((dir / "..").string()));
  EXPECT_FALSE(kestrum::SHAPEFILEEXISTS((dir / ".missing").string()));
  kestrum::Polygon shape;
  EXPECT_EQ(kestrum::LOADSHAPEFILE((dir / ".shape").string(), shape), kestrum::LoadOutcome::loaded);
  EXPECT_EQ(shape.vertexCount, 1);
  fs::remove_all(dir);
}

}  // namespace
