// The 80 x 60 text grid used by line prompts.
#include "raster/console.h"

#include <algorithm>

#include "raster/draw.h"
#include "raster/font.h"

namespace raster {
namespace {

// One cursor and one colour serve all console output: each character is drawn at the cursor's
// cell, then the cursor moves on. LineEditor saves the pixels under a character before drawing it,
// so backspace can put them back. Its saved cells and typed characters grow and shrink together,
// last in, first out.
ConsoleCursor theCursor;
Colour theColour = 0xFFC8C8C8;

// Top-left pixel of a cell; cells count from 1.
int cellLeft(const ConsoleCursor& cell) { return (cell.column - 1) * kGlyphSize; }
int cellTop(const ConsoleCursor& cell) { return (cell.row - 1) * kGlyphSize; }

// Past column 80 the cursor wraps to column 1 of the next row; on the last row it stays there, so
// text overwrites that row instead of scrolling.
void advance() {
  if (++theCursor.column > kConsoleColumns) {
    theCursor.column = 1;
    theCursor.row = std::min(theCursor.row + 1, kConsoleRows);
  }
}

void printChar(char c) {
  drawText(nullptr, static_cast<float>(cellLeft(theCursor)), static_cast<float>(cellTop(theCursor)),
           std::string_view(&c, 1), theColour);
  advance();
}

}  // namespace

void consoleLocate(int row, int column) {
  theCursor.row = std::clamp(row, 1, kConsoleRows);
  theCursor.column = std::clamp(column, 1, kConsoleColumns);
}

ConsoleCursor consoleCursor() { return theCursor; }

void consoleSetColour(Colour colour) { theColour = colour; }
Colour consoleColour() { return theColour; }

void consolePrint(std::string_view text) {
  for (char c : text) printChar(c);
}

// The copy must come before printChar, which draws over the cell and moves the cursor.
void LineEditor::type(char c) {
  SavedCell saved;
  saved.cell = theCursor;
  const Image& s = screen();
  for (int row = 0; row < kGlyphSize; ++row) {
    for (int col = 0; col < kGlyphSize; ++col) {
      const size_t at = static_cast<size_t>(cellTop(theCursor) + row) * s.width +
                        static_cast<size_t>(cellLeft(theCursor) + col);
      saved.pixels[row * kGlyphSize + col] = s.pixels[at];
    }
  }
  saved_.push_back(saved);
  typed_.push_back(c);
  printChar(c);
}

void LineEditor::backspace() {
  if (typed_.empty()) return;
  const SavedCell saved = saved_.back();
  saved_.pop_back();
  typed_.pop_back();
  Image& s = screen();
  for (int row = 0; row < kGlyphSize; ++row) {
    for (int col = 0; col < kGlyphSize; ++col) {
      const size_t at = static_cast<size_t>(cellTop(saved.cell) + row) * s.width +
                        static_cast<size_t>(cellLeft(saved.cell) + col);
      s.pixels[at] = saved.pixels[row * kGlyphSize + col];
    }
  }
  // Returning to the saved cell also undoes a wrap: from row 6, column 1 back to row 5, column 80.
  theCursor = saved.cell;
}

}  // namespace raster
