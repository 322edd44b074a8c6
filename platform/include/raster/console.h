// The text grid of the screen: 80 columns x 60 rows of 8 x 8 cells.
//
// Cells are numbered from 1, as the grid is usually described: row 1 is the
// top row and column 1 the leftmost, so cell (row r, column c) has its
// top-left pixel at ((c - 1) * 8, (r - 1) * 8); cell (14, 1) starts at (0, 104).
//
// Line prompts print and echo here. The grid has a cursor cell and a
// foreground colour; printing draws glyph pixels only, so the cells keep the
// background they had. Both devices share this code for their line input.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "raster/image.h"

namespace raster {

inline constexpr int kConsoleColumns = 80;
inline constexpr int kConsoleRows = 60;

struct ConsoleCursor {
  int row = 1;     // cell row, 1..60, counted from 1 at the top
  int column = 1;  // cell column, 1..80, counted from 1 at the left
};

// Moves the cursor to the cell at row, column (both counted from 1); values
// are clamped into the grid.
void consoleLocate(int row, int column);
ConsoleCursor consoleCursor();

void consoleSetColour(Colour colour);
Colour consoleColour();

// Prints text at the cursor on the screen and advances the cursor, wrapping
// to the next row after column 80; past the last row it stays on that row.
void consolePrint(std::string_view text);

// The line being typed at a line prompt, echoed at the console cursor.
// Each echoed cell remembers the screen pixels it covered, so Backspace puts
// the cell back as it was before the character was typed.
class LineEditor {
 public:
  void type(char c);  // echoes c at the cursor and appends it
  void backspace();   // removes the last character, if any, and restores its cell
  const std::string& text() const { return typed_; }

 private:
  struct SavedCell {
    ConsoleCursor cell;
    std::array<Colour, 64> pixels;
  };
  std::string typed_;
  std::vector<SavedCell> saved_;
};

}  // namespace raster
