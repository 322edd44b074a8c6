// Line prompts and the commands that read a line: answers, messages and
// what each command does with its answer.
#include <filesystem>
#include <iterator>
#include <fstream>

#include "device/scancodes.h"
#include "dialogues.h"
#include "editor_fixture.h"
#include "kestrum/shape_file.h"

namespace {

using vexlo_test::EditorTest;
using vexlo_test::screenShowsText;
using vexlo_test::typeLater;
namespace scan = device::scan;
namespace fs = std::filesystem;

// Opaque colours, with the alpha in the top byte and then red, green and blue.
constexpr uint32_t kGrey = 0xFFC8C8C8, kBlack = 0xFF000000;

// Binary mode keeps the "\r\n" line ends, so a test can compare exact bytes. A file that can't be
// opened reads as an empty string.
std::string fileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the text is on disk before a
// following command loads it.
void writeFile(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

// Presses a prompt command's key for one frame, answering the prompt with line.
class PromptTest : public EditorTest {
 protected:
  // The answer has to be scheduled before the key goes down: the prompt waits for its line inside
  // the very frame that holdKeyFor runs.
  void command(int key, const std::string& line) {
    typeLater(line);
    holdKeyFor(key, 1);
  }
};

TEST(AnswerItem, TakesTheFirstItemOfTheLine) {
  // Leading blanks are skipped, an unquoted item ends at the first comma and keeps its trailing
  // blanks, and quotes protect a comma. A quote left open runs to the end of the line, and a comma
  // in first place gives an empty item.
  const std::pair<const char*, const char*> cases[] = {
      {"name.txt", "name.txt"},       {"   \t name.txt", "name.txt"}, {"a,b.txt", "a"},
      {"\"a,b.txt\"", "a,b.txt"},     {"  \"x y\",z", "x y"},         {"\"open", "open"},
      {"", ""},                       {"   ", ""},                    {"trailing ", "trailing "},
      {",first", ""},
  };
  for (auto [line, item] : cases) EXPECT_EQ(vexlo::answerItem(line), item) << line;
  // Items are cut off at 4096 characters.
  EXPECT_EQ(vexlo::answerItem(std::string(5000, 'x')).size(), 4096u);
}

TEST_F(PromptTest, LoadPolylineReadsTheFileResetsTheViewAndSaysSo) {
  startEditor();
  // Four values make one vertex, here one value to a line, so these eight lines give two vertices;
  // the fifth value is the second one's x, 10.
  writeFile("square.txt", " 0\r\n 0\r\n4294967295\r\n 0\r\n 10\r\n 0\r\n4294967295\r\n 0\r\n");
  state_->workingPolygon.angle = 0.4;
  state_->workingPolygon.scale = 3.4;
  command(scan::kF3, "  square.txt");
  ASSERT_EQ(state_->workingPolygon.vertexCount, 2);
  EXPECT_EQ(vertex(1).x, 10.0);
  EXPECT_EQ(state_->workingPolygon.angle, 0.0);
  EXPECT_EQ(state_->workingPolygon.scale, 1.0);
  EXPECT_EQ(state_->workingFile, "square.txt");
  EXPECT_EQ(state_->messageText, "Loaded file square.txt");
  // The message is centred on x 320: 22 characters of 8 pixels are 176 wide, and half of that is 4
  // * 22 = 88.
  EXPECT_TRUE(screenShowsText(320 - 4 * 22, 360, "Loaded file square.txt", kGrey, kBlack));  // from x 232
  EXPECT_EQ(state_->messageFrames, 359.0);  // counting down from 360
}

TEST_F(PromptTest, LoadingAMissingFileKeepsTheShapeAndASaveThenCreatesIt) {
  startEditor();
  for (int i = 0; i < 5; ++i) addVertexAt(i, i);
  state_->workingPolygon.scale = 2.2;
  command(scan::kF3, "missing.txt");
  EXPECT_EQ(state_->workingPolygon.vertexCount, 5);
  EXPECT_EQ(state_->workingPolygon.scale, 1.0);
  EXPECT_EQ(state_->workingFile, "missing.txt");
  EXPECT_EQ(state_->messageText, "Loaded file missing.txt");
  // Checked before F1 is pressed, so that the file found afterwards can only come from the save.
  EXPECT_FALSE(fs::exists("missing.txt"));
  holdKeyFor(scan::kF1, 1);  // saves without asking
  EXPECT_TRUE(fs::exists("missing.txt"));
  EXPECT_EQ(state_->messageText, "Polyline saved in missing.txt");
}

TEST_F(PromptTest, ThePromptIsPrintedAtRow14Column1) {
  startEditor();
  // An empty line ends the prompt, which would otherwise keep the frame waiting.
  typeLater("");
  device::script::holdKey(scan::kF2);
  frames(1);  // the screen as the prompt's frame presented it
  // Row 14, column 1 of the 8 x 8 grid, counted from 1, starts at pixel (0, 104).
  EXPECT_TRUE(screenShowsText(0, 104, "Please enter file name to save to: ", kGrey, kBlack));
  // The first character's cell and the one below it: glyph pixels in rows
  // 104-111 only.
  int lit = 0;
  for (int y = 104; y < 120; ++y)
    for (int x = 0; x < 8; ++x) {
      if (vexlo_test::screenAt(x, y) == kBlack) continue;
      EXPECT_LT(y, 112) << "pixel (" << x << ", " << y << ") lit below the prompt's row";
      ++lit;
    }
  // Guards the loop above, which would also pass on a wholly black screen.
  EXPECT_GT(lit, 0);
}

TEST_F(PromptTest, SaveAsWritesAndNamesTheWorkingFile) {
  startEditor();
  addVertexAt(12, -7.25, 0xFFFF0000);
  command(scan::kF2, "out.txt");
  // A number that isn't negative gets a blank where the minus sign would stand, and 4294901760 is
  // 0xFFFF0000 in decimal.
  EXPECT_EQ(fileText("out.txt"), " 12\r\n-7.25\r\n4294901760\r\n 0\r\n");
  EXPECT_EQ(state_->workingFile, "out.txt");
  EXPECT_EQ(state_->messageText, "Polyline saved in out.txt");
  EXPECT_EQ(state_->messageFrames, 359.0);
}

TEST_F(PromptTest, EmptyAnswersDoNothing) {
  startEditor();
  addVertexAt(1, 1);
  // F1 asks for a name here only because no working file is set, and the empty answer to F2 before
  // it must leave that so.
  for (int key : {scan::kF2, scan::kF1, scan::kF3, scan::kF5}) {
    command(key, "   ");
    EXPECT_EQ(state_->workingFile, "") << key;
    EXPECT_EQ(state_->messageText, "") << key;
    EXPECT_EQ(state_->workingPolygon.vertexCount, 1) << key;
  }
  // Nothing was written: the folder holds only the icon sheets.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::current_path()), fs::directory_iterator()), 2);
}

TEST_F(PromptTest, SaveWithoutAWorkingFileAsksAndKeepsTheName) {
  startEditor();
  addVertexAt(1, 2);
  command(scan::kF1, "first.txt");
  EXPECT_TRUE(fs::exists("first.txt"));
  EXPECT_EQ(state_->workingFile, "first.txt");
}

TEST_F(PromptTest, AFailedSaveSaysSoAndChangesNothingElse) {
  startEditor();
  addVertexAt(1, 2);
  state_->workingFile = "kept.txt";
  // The folder doesn't exist, so the file can't be opened; saving must not create the folder
  // either.
  command(scan::kF2, "no-such-folder/x.txt");
  EXPECT_EQ(state_->messageText, "Could not save no-such-folder/x.txt");
  EXPECT_EQ(state_->workingFile, "kept.txt");
  EXPECT_FALSE(fs::exists("no-such-folder"));
}

TEST_F(PromptTest, LoadCompareFillsTheCompareShapeOnly) {
  startEditor();
  // The same four values per vertex, this time separated by commas on one line.
  writeFile("cmp.txt", "1,2,4294967295,0\r\n3,4,4294967295,0\r\n");
  command(scan::kF5, "cmp.txt");
  EXPECT_EQ(state_->comparePolygon.vertexCount, 2);
  EXPECT_EQ(state_->workingPolygon.vertexCount, 0);
  EXPECT_EQ(state_->typedFileName, "");
  EXPECT_EQ(state_->workingFile, "");
  EXPECT_EQ(state_->messageText, "");
}

TEST_F(PromptTest, ScaleMultipliesTheStoredVerticesByAPositiveFiniteFactor) {
  startEditor();
  addVertexAt(1, -3);
  addVertexAt(0.5, 4);
  command(scan::kL, "2");
  EXPECT_EQ(vertex(0).x, 2.0);
  EXPECT_EQ(vertex(0).y, -6.0);
  EXPECT_EQ(vertex(1).x, 1.0);
  EXPECT_EQ(vertex(1).y, 8.0);
  // None of these is a positive finite factor: "1e999" is too large for a double, and "letters"
  // and "" hold no number.
  for (const char* ignored : {"0", "-1", "letters", "", "1e999"}) {
    command(scan::kL, ignored);
    EXPECT_EQ(vertex(0).x, 2.0) << ignored;
  }
  // The comma ends the answer, so the factor is 2 and x goes from 2 to 4; read as 2.5 it would
  // give 5.
  command(scan::kL, "2,5");
  EXPECT_EQ(vertex(0).x, 4.0);
  EXPECT_EQ(state_->scaleFactor, 2.0);
}

TEST_F(PromptTest, ALineEndedWithoutEnterHeldIsReadAgain) {
  startEditor();
  // Scheduled slightly ahead so that both lines arrive while the prompt is already waiting.
  device::script::schedule(device::script::nowMicros() + 20'000, [] {
    device::script::typeLine("stale", false);
    device::script::typeLine("fresh.txt");
  });
  addVertexAt(1, 1);
  device::script::holdKey(scan::kF2);
  frames(1);
  EXPECT_FALSE(fs::exists("stale"));
  EXPECT_TRUE(fs::exists("fresh.txt"));
  // The prompt was printed a second time after the first line's echo.
  EXPECT_TRUE(screenShowsText(0, 104, "Please enter file name to save to: stale", kGrey, kBlack, false));
  // The prompt's 35 characters and the 5 of "stale" fill columns 0 to 39, so the second prompt
  // starts at 40 * 8 = 320 on the same row.
  EXPECT_TRUE(screenShowsText(40 * 8, 104, "Please enter file name", kGrey, kBlack, false));
}

TEST_F(PromptTest, TheCloseButtonDuringAPromptCancelsItAndAsksToQuit) {
  startEditor();
  // The close request comes before the line, so the prompt must give up without taking the name
  // typed after it.
  device::script::schedule(device::script::nowMicros() + 20'000, [] {
    device::script::requestClose();
    device::script::typeLine("ignored.txt");
  });
  device::script::holdKey(scan::kF2);
  frames(1);
  EXPECT_FALSE(fs::exists("ignored.txt"));
  EXPECT_EQ(state_->closeRequested, 1);
  // The next frame asks the quit question.
  device::script::releaseAllKeys();
  // Scheduled before the frame runs, because the question waits for its key inside that frame.
  vexlo_test::pressLater(scan::kY);
  EXPECT_EQ(frame(), vexlo::FrameOutcome::quit);
}

}  // namespace
