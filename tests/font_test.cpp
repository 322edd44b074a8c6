// Checks of the 8 x 8 font: coverage of printable ASCII, the spacing and
// descender rules every glyph keeps, orientation of the bit layout, and that
// characters easily confused with one another stay clearly apart.
#include "raster/font.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace {

using raster::glyph;
using raster::GlyphRows;
using raster::kGlyphSize;

constexpr int kFirstPrintable = 0x20;
constexpr int kLastPrintable = 0x7E;

bool isPrintable(int c) { return c >= kFirstPrintable && c <= kLastPrintable; }

bool isEmpty(const GlyphRows& rows) {
  for (uint8_t row : rows) {
    if (row != 0) return false;
  }
  return true;
}

// The glyph drawn as text, for failure messages.
std::string art(unsigned char c) {
  std::string out = "'" + std::string(1, static_cast<char>(c)) + "'\n";
  for (uint8_t row : glyph(c)) {
    for (int x = 0; x < kGlyphSize; ++x) out += (row & (0x80 >> x)) ? '#' : '.';
    out += '\n';
  }
  return out;
}

// Index of the leftmost set column in a row, or -1 for an empty row.
int leftmostColumn(uint8_t row) { return row == 0 ? -1 : std::countl_zero(row); }

int differingPixels(unsigned char a, unsigned char b) {
  int count = 0;
  for (int y = 0; y < kGlyphSize; ++y) count += std::popcount(static_cast<unsigned>(glyph(a)[y] ^ glyph(b)[y]));
  return count;
}

TEST(Font, SpaceIsEmptyAndEveryOtherPrintableHasInk) {
  EXPECT_TRUE(isEmpty(glyph(' ')));
  for (int c = kFirstPrintable + 1; c <= kLastPrintable; ++c) {
    EXPECT_FALSE(isEmpty(glyph(static_cast<unsigned char>(c)))) << "no pixels in " << art(static_cast<unsigned char>(c));
  }
}

TEST(Font, CharactersOutsidePrintableAsciiAreEmpty) {
  for (int c = 0; c < 256; ++c) {
    if (isPrintable(c)) continue;
    EXPECT_TRUE(isEmpty(glyph(static_cast<unsigned char>(c)))) << "character code " << c;
  }
}

TEST(Font, RightmostColumnIsBlankSoNeighboursNeverTouch) {
  for (int c = kFirstPrintable; c <= kLastPrintable; ++c) {
    for (int y = 0; y < kGlyphSize; ++y) {
      EXPECT_EQ(glyph(static_cast<unsigned char>(c))[y] & 0x01, 0)
          << "row " << y << " of " << art(static_cast<unsigned char>(c));
    }
  }
}

// The bottom row belongs to descenders only; everything else stands on row 6,
// which keeps a blank row between lines of text.
TEST(Font, OnlyDescendersUseTheBottomRow) {
  const std::string descenders = ",;_gjpqy";
  for (int c = kFirstPrintable; c <= kLastPrintable; ++c) {
    const unsigned char ch = static_cast<unsigned char>(c);
    const bool descends = descenders.find(static_cast<char>(ch)) != std::string::npos;
    EXPECT_EQ(glyph(ch)[kGlyphSize - 1] != 0, descends) << art(ch);
  }
}

TEST(Font, AllPrintableGlyphsArePairwiseDistinct) {
  for (int a = kFirstPrintable; a <= kLastPrintable; ++a) {
    for (int b = a + 1; b <= kLastPrintable; ++b) {
      EXPECT_NE(glyph(static_cast<unsigned char>(a)), glyph(static_cast<unsigned char>(b)))
          << art(static_cast<unsigned char>(a)) << art(static_cast<unsigned char>(b));
    }
  }
}

// Rows run top to bottom and bit 7 is the leftmost pixel: a slash leans right,
// a backslash left, a full stop sits low and an apostrophe high.
TEST(Font, RowsRunTopDownWithBitSevenOnTheLeft) {
  const GlyphRows& slash = glyph('/');
  const GlyphRows& backslash = glyph('\\');
  EXPECT_GT(leftmostColumn(slash[0]), leftmostColumn(slash[6])) << art('/');
  EXPECT_LT(leftmostColumn(backslash[0]), leftmostColumn(backslash[6])) << art('\\');

  for (int y = 0; y < kGlyphSize / 2; ++y) {
    EXPECT_EQ(glyph('.')[y], 0) << art('.');
    EXPECT_EQ(glyph('\'')[kGlyphSize / 2 + y], 0) << art('\'');
  }
  EXPECT_NE(glyph('.')[6], 0) << art('.');
  EXPECT_NE(glyph('\'')[0], 0) << art('\'');
}

// Characters that readers mix up must differ by more than a stray pixel.
TEST(Font, LookAlikesDifferClearly) {
  constexpr int kMinDifference = 3;
  const struct {
    char a, b;
  } pairs[] = {
      {'0', 'O'}, {'0', 'o'}, {'O', 'o'}, {'O', 'Q'}, {'O', 'D'}, {'1', 'l'}, {'1', 'I'}, {'l', 'I'},
      {'l', '|'}, {'I', '|'}, {'i', 'l'}, {'5', 'S'}, {'8', 'B'}, {'2', 'Z'}, {'6', 'b'}, {'9', 'q'},
      {'g', 'q'}, {'g', 'y'}, {'u', 'v'}, {'C', 'G'}, {'P', 'R'}, {'E', 'F'}, {':', ';'}, {',', '.'},
  };
  for (const auto& p : pairs) {
    const auto a = static_cast<unsigned char>(p.a);
    const auto b = static_cast<unsigned char>(p.b);
    EXPECT_GE(differingPixels(a, b), kMinDifference) << art(a) << art(b);
  }
}

}  // namespace
