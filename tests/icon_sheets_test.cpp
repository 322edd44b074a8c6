// The generated icon sheets: their geometry as the editor uses it (cells of
// 27 x 27, hover outline on the cell border lines, which must stay mask
// coloured), their content (every icon drawn, all different, each where its
// source says), and the generator's refusal of malformed sources.
//
// ICON_DIR is the folder with the generated sheets, ICON_SOURCE_DIR the icon
// sources and ICON_TOOL the generator program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "raster/bmp.h"
#include "raster/image.h"

namespace fs = std::filesystem;

namespace {

constexpr int kIconSide = 26;
constexpr int kCellPitch = 27;

// Loads a sheet the way the editor does, through raster::loadBmpInto. That
// loader fills an image of a size chosen beforehand, so the size comes from
// the file header. Any failure gives an empty image, which the size checks
// then report.
raster::Image loadSheet(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t h[26] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  if (!in || h[0] != 'B' || h[1] != 'M') return {};
  auto s32 = [&](int at) {
    return static_cast<int32_t>(h[at] | h[at + 1] << 8 | h[at + 2] << 16 | uint32_t{h[at + 3]} << 24);
  };
  raster::Image image = raster::makeImage(s32(18), std::abs(s32(22)));
  if (raster::loadBmpInto(image, path.string()) != raster::kBmpLoaded) return {};
  return image;
}

bool isMask(raster::Colour c) { return (c & 0x00FFFFFFu) == raster::kMaskRgb; }

struct SheetLayout {
  const char* file;
  int width, height;
  int columns, rows;
  int firstIcon;
};
constexpr SheetLayout kSheets[] = {
    {"qzicons1.bmp", 306, 57, 11, 2, 1},
    {"qzicons2.bmp", 30, 138, 1, 5, 23},
};

// One icon as found in a sheet: its number and the 26 x 26 interior pixels.
struct Icon {
  int number;
  std::vector<raster::Colour> pixels;
};

bool inInterior(const SheetLayout& layout, int x, int y) {
  const int c = x / kCellPitch, r = y / kCellPitch;
  return c < layout.columns && r < layout.rows && x % kCellPitch != 0 && y % kCellPitch != 0;
}

std::vector<Icon> iconsOf(const SheetLayout& layout, const raster::Image& sheet) {
  std::vector<Icon> icons;
  for (int r = 0; r < layout.rows; ++r) {
    for (int c = 0; c < layout.columns; ++c) {
      Icon icon{layout.firstIcon + r * layout.columns + c, {}};
      for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
          icon.pixels.push_back(
              sheet.pixels[static_cast<size_t>((r * kCellPitch + 1 + y) * sheet.width + c * kCellPitch + 1 + x)]);
        }
      }
      icons.push_back(std::move(icon));
    }
  }
  return icons;
}

class IconSheets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const SheetLayout& layout : kSheets) sheets_.push_back(loadSheet(fs::path(ICON_DIR) / layout.file));
  }
  static std::vector<raster::Image> sheets_;
};
std::vector<raster::Image> IconSheets::sheets_;

TEST_F(IconSheets, HaveTheSizesTheEditorLaysOut) {
  for (size_t i = 0; i < std::size(kSheets); ++i) {
    SCOPED_TRACE(kSheets[i].file);
    EXPECT_EQ(sheets_[i].width, kSheets[i].width);
    EXPECT_EQ(sheets_[i].height, kSheets[i].height);
  }
}

// The hover outline is drawn on the cell border lines before the sheet, so
// it shows only if those lines are mask coloured; everything else outside the
// icons must be mask too or it would cover the screen around the sheet.
TEST_F(IconSheets, AreMaskColouredOutsideTheIconInteriors) {
  for (size_t i = 0; i < std::size(kSheets); ++i) {
    const SheetLayout& layout = kSheets[i];
    const raster::Image& sheet = sheets_[i];
    ASSERT_EQ(sheet.width, layout.width) << layout.file;
    ASSERT_EQ(sheet.height, layout.height) << layout.file;
    int wrong = 0;
    for (int y = 0; y < sheet.height; ++y) {
      for (int x = 0; x < sheet.width; ++x) {
        if (inInterior(layout, x, y)) continue;
        const raster::Colour c = sheet.pixels[static_cast<size_t>(y * sheet.width + x)];
        if (!isMask(c) && ++wrong <= 5) {
          ADD_FAILURE() << layout.file << " pixel (" << x << ", " << y << ") is 0x" << std::hex << c
                        << ", outside every icon interior"
                        << (x % kCellPitch == 0 || y % kCellPitch == 0 ? " on a cell border line" : "");
        }
      }
    }
    EXPECT_EQ(wrong, 0) << layout.file;
  }
}

TEST_F(IconSheets, EveryIconIsDrawnAndDistinct) {
  std::vector<Icon> icons;
  for (size_t i = 0; i < std::size(kSheets); ++i) {
    ASSERT_EQ(sheets_[i].width, kSheets[i].width) << kSheets[i].file;
    ASSERT_EQ(sheets_[i].height, kSheets[i].height) << kSheets[i].file;
    for (Icon& icon : iconsOf(kSheets[i], sheets_[i])) icons.push_back(std::move(icon));
  }
  ASSERT_EQ(icons.size(), 27u);
  for (const Icon& icon : icons) {
    SCOPED_TRACE("icon " + std::to_string(icon.number));
    int opaque = 0;
    std::map<raster::Colour, int> counts;
    for (raster::Colour c : icon.pixels) {
      if (isMask(c)) continue;
      ++opaque;
      ++counts[c];
    }
    // An opaque tile over most of the cell, so the icon reads on a black and
    // on a white background...
    EXPECT_GE(opaque, kIconSide * kIconSide * 9 / 10);
    // ...and a pictogram on it: beyond the two most frequent colours (as a
    // rule the tile and its rim) a real picture is left, not a stray pixel.
    std::vector<int> frequencies;
    for (const auto& [colour, count] : counts) frequencies.push_back(count);
    std::sort(frequencies.rbegin(), frequencies.rend());
    const int twoMostFrequent = frequencies.size() >= 2 ? frequencies[0] + frequencies[1] : opaque;
    EXPECT_GE(opaque - twoMostFrequent, 40);
  }
  // Not only different: a near copy (one edited pixel) is as confusing on
  // screen as an identical one.
  for (size_t a = 0; a < icons.size(); ++a) {
    for (size_t b = a + 1; b < icons.size(); ++b) {
      int differing = 0;
      for (size_t k = 0; k < icons[a].pixels.size(); ++k) differing += icons[a].pixels[k] != icons[b].pixels[k];
      EXPECT_GE(differing, 20) << "icons " << icons[a].number << " and " << icons[b].number << " look alike";
    }
  }
}

// Each interior shows the source file with its number: a sheet with icons
// in the wrong cells would give every command the wrong picture.
TEST_F(IconSheets, ShowEachSourceInItsOwnCell) {
  const fs::path sources = ICON_SOURCE_DIR;
  std::map<char, raster::Colour> palette{{'.', raster::kMaskColour}};
  std::ifstream paletteIn(sources / "palette.txt");
  ASSERT_TRUE(paletteIn) << sources / "palette.txt";
  for (std::string line; std::getline(paletteIn, line);) {
    if (line.size() >= 10 && line.rfind("//", 0) != 0) {
      palette[line[0]] = 0xFF000000u | static_cast<raster::Colour>(std::stoul(line.substr(2, 8), nullptr, 16));
    }
  }
  std::map<int, fs::path> files;
  for (const auto& entry : fs::directory_iterator(sources)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 3 && name[2] == '-') files[std::stoi(name.substr(0, 2))] = entry.path();
  }
  for (size_t i = 0; i < std::size(kSheets); ++i) {
    ASSERT_EQ(sheets_[i].width, kSheets[i].width) << kSheets[i].file;
    ASSERT_EQ(sheets_[i].height, kSheets[i].height) << kSheets[i].file;
    for (const Icon& icon : iconsOf(kSheets[i], sheets_[i])) {
      ASSERT_TRUE(files.count(icon.number)) << "no source for icon " << icon.number;
      std::ifstream in(files[icon.number]);
      std::vector<raster::Colour> expected;
      for (std::string line; std::getline(in, line);) {
        for (char ch : line) expected.push_back(palette.at(ch));
      }
      EXPECT_EQ(icon.pixels, expected) << kSheets[i].file << ": icon " << icon.number << " is not "
                                       << files[icon.number].filename();
    }
  }
}

// The generator on a broken copy of the sources: it must fail, name the file
// and line, and leave no sheets behind.
struct BrokenSource {
  const char* what;
  int icon;  // icon file to change, 0 for the palette
  std::function<std::string(const std::string&)> change;
  const char* location;  // expected in the report after the file name
  const char* message;   // expected somewhere in the report
};

std::string withLine(const std::string& text, int line, const std::string& replacement) {
  std::istringstream in(text);
  std::string out, current;
  for (int n = 1; std::getline(in, current); ++n) out += (n == line ? replacement : current) + "\n";
  return out;
}

const BrokenSource kBrokenSources[] = {
    {"short line", 7, [](const std::string& t) { return withLine(t, 5, std::string(25, '#')); }, ":5:",
     "expected 26 characters, found 25"},
    {"long line", 8, [](const std::string& t) { return withLine(t, 26, std::string(27, '#')); }, ":26:",
     "expected 26 characters, found 27"},
    {"unknown character", 12,
     [](const std::string& t) { return withLine(t, 3, "###Z" + std::string(22, '#')); }, ":3:",
     "column 4: 'Z' is not in the palette"},
    {"missing line", 20, [](const std::string& t) { return t.substr(0, t.rfind('\n', t.size() - 2) + 1); },
     ":26:", "expected 26 lines, found 25"},
    {"extra line", 27, [](const std::string& t) { return t + std::string(26, '#') + "\n"; }, ":27:",
     "expected 26 lines, found 27"},
    {"carriage returns", 1,
     [](const std::string& t) {
       std::string out;
       for (char ch : t) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
       return out;
     },
     ":1:", "carriage return"},
    {"mask colour in the palette", 0, [](const std::string& t) { return t + "Q 0xFF00FF sneaky\n"; }, "palette.txt:",
     "mask colour"},
    {"malformed palette line", 0, [](const std::string& t) { return t + "Q 0x12345 short\n"; }, "palette.txt:",
     "expected \"<char> 0xRRGGBB"},
    {"missing icon", 9, nullptr, "icons", "icon 9 is missing"},
};

void PrintTo(const BrokenSource& broken, std::ostream* os) { *os << broken.what; }

class BrokenSources : public ::testing::TestWithParam<BrokenSource> {};

TEST_P(BrokenSources, AreRefusedWithFileAndLine) {
  const BrokenSource& broken = GetParam();
  const fs::path work = fs::temp_directory_path() / ("icon_sheets_test_" + std::to_string(getpid()));
  fs::remove_all(work);
  const fs::path icons = work / "icons";
  const fs::path out = work / "out";
  fs::create_directories(icons);
  fs::create_directories(out);
  fs::path target = icons / "palette.txt";
  for (const auto& entry : fs::directory_iterator(ICON_SOURCE_DIR)) {
    fs::copy_file(entry.path(), icons / entry.path().filename());
    char prefix[4];
    std::snprintf(prefix, sizeof prefix, "%02d-", broken.icon);
    if (broken.icon != 0 && entry.path().filename().string().rfind(prefix, 0) == 0) {
      target = icons / entry.path().filename();
    }
  }
  if (broken.change) {
    std::ifstream in(target, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::ofstream(target, std::ios::binary) << broken.change(text.str());
  } else {
    fs::remove(target);
  }

  const fs::path report = work / "report.txt";
  const std::string command = std::string("'") + ICON_TOOL + "' '" + icons.string() + "' '" + out.string() +
                              "' 2> '" + report.string() + "'";
  const int status = std::system(command.c_str());
  std::ifstream reportIn(report);
  std::stringstream text;
  text << reportIn.rdbuf();

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  const std::string expectedAt = broken.icon == 0 || !broken.change ? broken.location
                                                                     : target.filename().string() + broken.location;
  EXPECT_NE(text.str().find(expectedAt), std::string::npos) << text.str();
  EXPECT_NE(text.str().find(broken.message), std::string::npos) << text.str();
  EXPECT_FALSE(fs::exists(out / "qzicons1.bmp"));
  EXPECT_FALSE(fs::exists(out / "qzicons2.bmp"));
  fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Generator, BrokenSources, ::testing::ValuesIn(kBrokenSources),
                         [](const auto& info) {
                           std::string name;
                           for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace
