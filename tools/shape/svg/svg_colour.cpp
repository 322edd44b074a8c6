// Colour parsing. Functions take the legacy comma form and CSS Color 4's
// space form ("rgb(10 20 30 / 50%)"); channels beyond their range are
// clamped, as CSS does.
#include "svg_colour.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "svg_named_colours.h"
#include "svg_numbers.h"

namespace vexlo_shape::svg {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The prefix must be given in lower case, since only the text is folded. A longer text also
// passes, so a caller that wants the whole word checks the size as well, as parseColour does with
// 11 for "transparent".
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// Clamping before rounding keeps the result within eight bits, so callers can shift it into place
// without a mask: 300 gives 255, -5 gives 0 and 127.5 rounds up to 128.
uint32_t byte(double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

// Takes the digits without their '#'. The size test comes first because it keeps the loop inside
// digits[8] and leaves just two layouts, one digit per channel (3 or 4) or two (6 or 8). argb is
// written only on success.
bool parseHex(std::string_view hex, uint32_t& argb) {
  if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) return false;
  uint32_t digits[8];
  for (size_t i = 0; i < hex.size(); ++i) {
    int h = hexValue(hex[i]);
    if (h < 0) return false;
    digits[i] = static_cast<uint32_t>(h);
  }
  uint32_t r, g, b, a = 255;
  if (hex.size() <= 4) {
    // A single digit stands for itself doubled, and d * 17 equals d * 16 + d: "f" gives 255, "8"
    // gives 0x88, which is 136.
    r = digits[0] * 17, g = digits[1] * 17, b = digits[2] * 17;
    if (hex.size() == 4) a = digits[3] * 17;
  } else {
    r = digits[0] * 16 + digits[1], g = digits[2] * 16 + digits[3], b = digits[4] * 16 + digits[5];
    if (hex.size() == 8) a = digits[6] * 16 + digits[7];
  }
  // Alpha is written last in the text but belongs in the top byte, so #11223380 becomes
  // 0x80112233.
  argb = (a << 24) | (r << 16) | (g << 8) | b;
  return true;
}

// The arguments of a colour function: up to four numbers, each maybe a
// percentage, separated by commas or spaces, the alpha maybe after '/'.
struct Arguments {
  double value[4];
  bool percent[4];
  int count = 0;
};

// Commas, slashes and spaces separate alike, so "10 20 30 / 50%" gives four values with the last
// marked as a percentage. A fifth value or anything that is not a number fails. Empty text
// succeeds with a count of 0, which is why parseFunction tests the count as well.
bool readArguments(std::string_view inside, Arguments& args) {
  Scanner s(inside);
  skipSpaces(s);
  while (!s.atEnd()) {
    if (args.count == 4) return false;
    double v = 0.0;
    if (!readNumber(s, v)) return false;
    bool percent = false;
    if (s.p < s.end && *s.p == '%') {
      // The number is stored unscaled with its flag, because what 100% means depends on the
      // channel: 255 for rgb, 1 for alpha.
      ++s.p;
      percent = true;
    } else if (s.end - s.p >= 3 && std::string_view(s.p, 3) == "deg") {
      s.p += 3;  // hue in degrees, the unit hsl() assumes anyway
    }
    args.value[args.count] = v;
    args.percent[args.count] = percent;
    ++args.count;
    skipSpaces(s);
    if (s.p < s.end && (*s.p == ',' || *s.p == '/')) {
      ++s.p;
      skipSpaces(s);
      // A separator must be followed by a value, so "1,2,3," is refused.
      if (s.atEnd()) return false;
    }
  }
  return true;
}

// The count is tested first because value[3] and percent[3] are not set when fewer than four
// arguments were read. 50% and 0.5 both give 0.5.
double alphaOf(const Arguments& args) {
  if (args.count < 4) return 1.0;
  double a = args.percent[3] ? args.value[3] / 100.0 : args.value[3];
  return std::clamp(a, 0.0, 1.0);
}

// h is a fraction of a full turn. parseFunction passes the hue shifted by up to a third either
// way, so one wrap is enough to bring it back to 0..1. The level climbs from m1 to m2 over the
// first sixth, stays at m2 until a half, falls back by two thirds and then rests at m1.
double hueToChannel(double m1, double m2, double h) {
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  if (h * 6 < 1) return m1 + (m2 - m1) * h * 6;
  if (h * 2 < 1) return m2;
  if (h * 3 < 2) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
  return m1;
}

bool parseFunction(std::string_view text, uint32_t& argb) {
  size_t open = text.find('(');
  // Once '(' is found and the last character is ')', the text holds at least two characters from
  // open on, so the length text.size() - open - 2 used below cannot wrap.
  if (open == std::string_view::npos || text.back() != ')') return false;
  std::string_view name = text.substr(0, open);
  bool rgb = startsWithIgnoringCase(name, "rgb") && (name.size() == 3 || (name.size() == 4 && (name[3] | 0x20) == 'a'));
  bool hsl = startsWithIgnoringCase(name, "hsl") && (name.size() == 3 || (name.size() == 4 && (name[3] | 0x20) == 'a'));
  if (!rgb && !hsl) return false;
  Arguments args;
  if (!readArguments(text.substr(open + 1, text.size() - open - 2), args) || args.count < 3) return false;
  uint32_t a = byte(alphaOf(args) * 255.0);
  if (rgb) {
    uint32_t c[3];
    for (int i = 0; i < 3; ++i) c[i] = byte(args.percent[i] ? args.value[i] * 255.0 / 100.0 : args.value[i]);
    argb = (a << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
    return true;
  }
  // fmod keeps the sign of its input: -120 gives -1/3, and adding 1 turns that into 2/3, the same
  // hue as 240 degrees.
  double h = std::fmod(args.value[0], 360.0) / 360.0;
  if (h < 0) h += 1;
  double s = std::clamp(args.value[1] / 100.0, 0.0, 1.0), l = std::clamp(args.value[2] / 100.0, 0.0, 1.0);
  // m2 is the highest channel level and m1 the lowest, with l halfway between. For hsl(120, 100%,
  // 25%) they are 0.5 and 0, so green becomes 128, red and blue 0.
  double m2 = l <= 0.5 ? l * (s + 1) : l + s - l * s, m1 = l * 2 - m2;
  argb = (a << 24) | (byte(hueToChannel(m1, m2, h + 1.0 / 3) * 255.0) << 16) |
         (byte(hueToChannel(m1, m2, h) * 255.0) << 8) | byte(hueToChannel(m1, m2, h - 1.0 / 3) * 255.0);
  return true;
}

}  // namespace

bool parseColour(std::string_view text, uint32_t& argb) {
  text = trimSpaces(text);
  if (text.empty()) return false;
  if (text[0] == '#') return parseHex(text.substr(1), argb);
  if (text.find('(') != std::string_view::npos) return parseFunction(text, argb);
  if (startsWithIgnoringCase(text, "transparent") && text.size() == 11) {
    argb = 0;
    return true;
  }
  uint32_t rgb = 0;
  if (!namedColour(text, rgb)) return false;
  argb = 0xFF000000u | rgb;
  return true;
}

// The reference is a view into text, so the text must outlive the Paint. The keywords are tried
// before parseColour, which would not know them.
Paint parsePaint(std::string_view text) {
  text = trimSpaces(text);
  Paint paint;
  if (text == "none") {
    paint.kind = PaintKind::None;
  } else if (text == "inherit" || text.empty()) {
    paint.kind = PaintKind::Unset;
  } else if (startsWithIgnoringCase(text, "currentcolor") && text.size() == 12) {
    paint.kind = PaintKind::CurrentColour;
  } else if (text.substr(0, 4) == "url(") {
    size_t close = text.find(')');
    if (close == std::string_view::npos) return {PaintKind::Invalid};
    std::string_view target = trimSpaces(text.substr(4, close - 4));
    if (target.size() >= 2 && (target.front() == '"' || target.front() == '\'') && target.back() == target.front())
      target = target.substr(1, target.size() - 2);
    paint.kind = PaintKind::Reference;
    // A target without a leading '#' still gives a Reference, but with an empty id.
    paint.reference = target.substr(0, 1) == "#" ? target.substr(1) : std::string_view();
    std::string_view rest = trimSpaces(text.substr(close + 1));
    if (!rest.empty()) {
      Paint fallback = parsePaint(rest);
      // The fallback is read by this same function, so a second url() has to be refused here. With
      // no fallback written, fallbackKind stays Unset.
      if (fallback.kind == PaintKind::Invalid || fallback.kind == PaintKind::Reference) return {PaintKind::Invalid};
      paint.fallbackKind = fallback.kind;
      paint.fallbackArgb = fallback.argb;
    }
  } else if (uint32_t argb = 0; parseColour(text, argb)) {
    paint.kind = PaintKind::Colour;
    paint.argb = argb;
  } else {
    paint.kind = PaintKind::Invalid;
  }
  return paint;
}

}  // namespace vexlo_shape::svg
