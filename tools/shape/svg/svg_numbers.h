// Scanning SVG's number syntax: numbers as path data, points lists and
// transform lists write them ("1.5e-3", "-.5.5" is two numbers, "+3"),
// separators (white space with at most one comma) and arc flags ("001").
#pragma once

#include <string_view>

namespace vexlo_shape::svg {

// A cursor over attribute text.
struct Scanner {
  const char* p;
  const char* end;
  explicit Scanner(std::string_view text) : p(text.data()), end(text.data() + text.size()) {}
  bool atEnd() const { return p >= end; }
};

inline bool isSvgSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Skips white space.
void skipSpaces(Scanner& s);

// Skips white space, at most one comma, and white space after it.
void skipSeparator(Scanner& s);

// Reads one number at the cursor (no leading white space skipped). On
// success moves past it; fails, leaving the cursor where it was, when no
// number starts there or its value is not finite.
bool readNumber(Scanner& s, double& value);

// Reads an arc flag: a single '0' or '1', needing no separator after it.
bool readFlag(Scanner& s, bool& flag);

// What relative lengths are relative to: the nearest viewport's size in
// user units and the element's font size.
struct LengthContext {
  double viewportWidth = 100.0;
  double viewportHeight = 100.0;
  double fontSize = 16.0;  // CSS's medium
};

// Which viewport side a percentage measures: x and width take the width,
// y and height the height, anything else (a radius, a stroke width) the
// diagonal divided by the square root of two.
enum class Axis { X, Y, Other };

// A length in user units: a number with no unit or px; in, cm, mm, pt, pc
// at 96 px to the inch; em (the font size), ex (half of it, the usual
// stand-in when the font's own x-height is unknown) and % of the viewport.
// Anything else fails.
bool parseLength(std::string_view text, const LengthContext& context, Axis axis, double& value);

// The same with no viewport or font known: only absolute units succeed.
bool parseLength(std::string_view text, double& value);

// Trims white space at both ends.
std::string_view trimSpaces(std::string_view text);

}  // namespace vexlo_shape::svg
