// make_icon_sheets <icons-folder> <output-folder>
//
// Builds the editor's two icon sheets from character art. The icons folder
// holds palette.txt and one file per icon, "NN-name.txt" with NN = 01..27;
// every icon file is 26 lines of 26 characters, one character per pixel, and
// palette.txt says which colour each character stands for ('.' is always the
// mask colour, which the editor skips when it draws a sheet).
//
// Output: qzicons1.bmp (icons 1..22, 11 columns x 2 rows) and qzicons2.bmp
// (icons 23..27, 1 column x 5 rows), 24-bit BMP. Cells are 27 x 27 pixels
// with the icon in the 26 x 26 interior; the cell border lines stay mask
// coloured because the editor draws its hover outline on those lines, under
// the sheet, and the outline must show through.
//
// The input is checked strictly: any fault is reported as "file:line: what"
// on stderr and the program exits with status 1 without writing anything.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "raster/bmp_write.h"
#include "raster/image.h"

namespace fs = std::filesystem;

namespace {

constexpr int kIconSide = 26;   // icon picture, pixels per side
constexpr int kCellPitch = 27;  // icon side plus one border line
constexpr int kIconCount = 27;

// Sheet layouts as the editor expects them. Icon numbers run along rows.
struct SheetLayout {
  const char* fileName;
  int width, height;
  int columns, rows;
  int firstIcon;  // number of the icon in column 0, row 0
};
constexpr std::array<SheetLayout, 2> kSheets{{
    {"qzicons1.bmp", 306, 57, 11, 2, 1},
    {"qzicons2.bmp", 30, 138, 1, 5, 23},
}};

constexpr char kMaskChar = '.';

// Collects faults as "where: what" lines; the first fault in a file is
// usually enough, but every file is checked so one run reports them all.
struct Faults {
  std::vector<std::string> lines;
  void add(const fs::path& file, int line, const std::string& what) {
    std::ostringstream s;
    s << file.string();
    if (line > 0) s << ':' << line;
    s << ": " << what;
    lines.push_back(s.str());
  }
};

std::string describeChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "byte 0x%02X", u);
  return buf;
}

// Reads a whole file as lines split at '\n'. A final '\n' ends the last line
// rather than starting an empty one. Returns nothing if the file cannot be read.
std::optional<std::vector<std::string>> readLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) return std::nullopt;
  const std::string text = all.str();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Palette lines: "<char> 0xRRGGBB [description]". Lines that are empty or
// start with "//" are comments. '.' is the mask and may not be redefined, and
// no character may map to the mask's RGB: it would vanish on screen.
std::map<char, raster::Colour> readPalette(const fs::path& path, Faults& faults) {
  std::map<char, raster::Colour> palette;
  const auto lines = readLines(path);
  if (!lines) {
    faults.add(path, 0, "cannot read the palette");
    return palette;
  }
  for (size_t i = 0; i < lines->size(); ++i) {
    const std::string& text = (*lines)[i];
    const int lineNo = static_cast<int>(i) + 1;
    if (text.empty() || text.rfind("//", 0) == 0) continue;
    const char key = text[0];
    const auto u = static_cast<unsigned char>(key);
    if (u < 0x21 || u >= 0x7F) {
      faults.add(path, lineNo, "palette key must be a printable character, found " + describeChar(key));
      continue;
    }
    if (key == kMaskChar) {
      faults.add(path, lineNo, "'.' is the mask colour and cannot be redefined");
      continue;
    }
    // After the key: one space, "0x" and exactly six hex digits, then
    // optionally whitespace and a description.
    const bool shaped = text.size() >= 10 && text[1] == ' ' && text[2] == '0' &&
                        (text[3] == 'x' || text[3] == 'X') &&
                        (text.size() == 10 || text[10] == ' ' || text[10] == '\t');
    uint32_t rgb = 0;
    bool hexOk = shaped;
    for (size_t k = 4; hexOk && k < 10; ++k) {
      const char h = text[k];
      uint32_t digit;
      if (h >= '0' && h <= '9') digit = static_cast<uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') digit = static_cast<uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') digit = static_cast<uint32_t>(h - 'A' + 10);
      else { hexOk = false; break; }
      rgb = rgb << 4 | digit;
    }
    if (!hexOk) {
      faults.add(path, lineNo, "expected \"<char> 0xRRGGBB [description]\", found \"" + text + "\"");
      continue;
    }
    if (rgb == raster::kMaskRgb) {
      faults.add(path, lineNo, describeChar(key) + " maps to 0xFF00FF, the mask colour; it would be invisible");
      continue;
    }
    if (palette.count(key)) {
      faults.add(path, lineNo, describeChar(key) + " is defined twice");
      continue;
    }
    palette[key] = 0xFF000000u | rgb;
  }
  if (palette.empty() && faults.lines.empty()) faults.add(path, 0, "the palette defines no colours");
  return palette;
}

// An icon's pixels, row-major, kIconSide x kIconSide.
using IconPixels = std::vector<raster::Colour>;

std::optional<IconPixels> readIcon(const fs::path& path, const std::map<char, raster::Colour>& palette,
                                   Faults& faults) {
  const auto lines = readLines(path);
  if (!lines) {
    faults.add(path, 0, "cannot read the icon");
    return std::nullopt;
  }
  const size_t before = faults.lines.size();
  IconPixels pixels(static_cast<size_t>(kIconSide * kIconSide), raster::kMaskColour);
  for (size_t i = 0; i < lines->size() && i < static_cast<size_t>(kIconSide); ++i) {
    const std::string& text = (*lines)[i];
    const int lineNo = static_cast<int>(i) + 1;
    if (text.size() != static_cast<size_t>(kIconSide)) {
      std::string what = "expected 26 characters, found " + std::to_string(text.size());
      if (!text.empty() && text.back() == '\r') what += " (ends in a carriage return)";
      faults.add(path, lineNo, what);
      continue;
    }
    for (int x = 0; x < kIconSide; ++x) {
      const char c = text[static_cast<size_t>(x)];
      if (c == kMaskChar) continue;
      const auto found = palette.find(c);
      if (found == palette.end()) {
        faults.add(path, lineNo, "column " + std::to_string(x + 1) + ": " + describeChar(c) +
                                     " is not in the palette");
        continue;
      }
      pixels[static_cast<size_t>(static_cast<int>(i) * kIconSide + x)] = found->second;
    }
  }
  if (lines->size() != static_cast<size_t>(kIconSide)) {
    faults.add(path, static_cast<int>(std::min(lines->size(), static_cast<size_t>(kIconSide)) + 1),
               "expected 26 lines, found " + std::to_string(lines->size()));
  }
  if (faults.lines.size() != before) return std::nullopt;
  return pixels;
}

// Icon files are "NN-name.txt"; returns NN, or 0 if the name has another shape.
int iconNumberOf(const std::string& name) {
  if (name.size() < 8 || name.compare(name.size() - 4, 4, ".txt") != 0) return 0;
  if (name[0] < '0' || name[0] > '9' || name[1] < '0' || name[1] > '9' || name[2] != '-') return 0;
  return (name[0] - '0') * 10 + (name[1] - '0');
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <icons-folder> <output-folder>\n", argc > 0 ? argv[0] : "make_icon_sheets");
    return 2;
  }
  const fs::path iconsDir = argv[1];
  const fs::path outputDir = argv[2];

  Faults faults;
  const auto palette = readPalette(iconsDir / "palette.txt", faults);

  // Find the icon files. Anything that looks like an icon file but does not
  // fit (number out of range, same number twice) is a fault, not ignored:
  // a misnamed file would otherwise silently drop out of the sheets.
  std::array<std::optional<fs::path>, kIconCount + 1> iconFiles;
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(iconsDir, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  if (ec) {
    faults.add(iconsDir, 0, "cannot list the folder: " + ec.message());
  }
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    const std::string name = entry.filename().string();
    if (name == "palette.txt" || entry.extension() != ".txt") continue;
    const int number = iconNumberOf(name);
    if (number < 1 || number > kIconCount) {
      faults.add(entry, 0, "icon files are named NN-name.txt with NN from 01 to 27");
      continue;
    }
    if (iconFiles[static_cast<size_t>(number)]) {
      faults.add(entry, 0, "icon " + std::to_string(number) + " is also in " +
                               iconFiles[static_cast<size_t>(number)]->filename().string());
      continue;
    }
    iconFiles[static_cast<size_t>(number)] = entry;
  }
  for (int n = 1; n <= kIconCount; ++n) {
    if (!iconFiles[static_cast<size_t>(n)]) {
      char want[32];
      std::snprintf(want, sizeof want, "%02d-*.txt", n);
      faults.add(iconsDir, 0, std::string("icon ") + std::to_string(n) + " is missing (" + want + ")");
    }
  }

  std::array<IconPixels, kIconCount + 1> icons;
  if (!palette.empty()) {
    for (int n = 1; n <= kIconCount; ++n) {
      if (!iconFiles[static_cast<size_t>(n)]) continue;
      if (auto pixels = readIcon(*iconFiles[static_cast<size_t>(n)], palette, faults)) {
        icons[static_cast<size_t>(n)] = std::move(*pixels);
      }
    }
  }

  if (!faults.lines.empty()) {
    for (const std::string& line : faults.lines) std::fprintf(stderr, "%s\n", line.c_str());
    std::fprintf(stderr, "make_icon_sheets: %zu fault(s), no sheets written\n", faults.lines.size());
    return 1;
  }

  fs::create_directories(outputDir, ec);
  for (const SheetLayout& layout : kSheets) {
    raster::Image sheet = raster::makeImage(layout.width, layout.height);
    for (int r = 0; r < layout.rows; ++r) {
      for (int c = 0; c < layout.columns; ++c) {
        const IconPixels& icon = icons[static_cast<size_t>(layout.firstIcon + r * layout.columns + c)];
        // The interior starts one pixel in from the cell's top-left border line.
        const int left = c * kCellPitch + 1;
        const int top = r * kCellPitch + 1;
        for (int y = 0; y < kIconSide; ++y) {
          for (int x = 0; x < kIconSide; ++x) {
            sheet.pixels[static_cast<size_t>((top + y) * sheet.width + left + x)] =
                icon[static_cast<size_t>(y * kIconSide + x)];
          }
        }
      }
    }
    const fs::path out = outputDir / layout.fileName;
    if (!raster::writeBmp(sheet, out.string(), 24)) {
      std::fprintf(stderr, "%s: cannot write the sheet\n", out.string().c_str());
      return 1;
    }
  }
  return 0;
}
