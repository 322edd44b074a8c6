// SVG number scanning. The extent of a number is found by hand (SVG's
// grammar: sign, digits, fraction, exponent) and converted with
// std::from_chars, which is locale-free and fast; from_chars alone would
// also take "inf", "nan" and hexadecimal forms that SVG does not have.
#include "svg_numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vexlo_shape::svg {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

void skipSpaces(Scanner& s) {
  while (s.p < s.end && isSvgSpace(*s.p)) ++s.p;
}

void skipSeparator(Scanner& s) {
  skipSpaces(s);
  if (s.p < s.end && *s.p == ',') {
    ++s.p;
    skipSpaces(s);
  }
}

bool readNumber(Scanner& s, double& value) {
  const char* q = s.p;
  bool negative = false;
  if (q < s.end && (*q == '+' || *q == '-')) {
    negative = *q == '-';
    ++q;
  }
  const char* digits = q;
  bool any = false;
  while (q < s.end && isDigit(*q)) { ++q; any = true; }
  if (q < s.end && *q == '.') {
    ++q;
    while (q < s.end && isDigit(*q)) { ++q; any = true; }
  }
  if (!any) return false;
  // An exponent counts only with digits after it: in "1e" or "2em" the
  // number ends before the 'e'.
  if (q < s.end && (*q == 'e' || *q == 'E')) {
    const char* e = q + 1;
    if (e < s.end && (*e == '+' || *e == '-')) ++e;
    if (e < s.end && isDigit(*e)) {
      while (e < s.end && isDigit(*e)) ++e;
      q = e;
    }
  }
  double magnitude = 0.0;
  auto [end, error] = std::from_chars(digits, q, magnitude, std::chars_format::general);
  if (error != std::errc() || end != q) {
    // Underflow to zero is harmless; overflow is not a usable number.
    if (error == std::errc::result_out_of_range) {
      const char* e = digits;
      while (e < q && *e != 'e' && *e != 'E') ++e;
      if (e < q && e[1] == '-') magnitude = 0.0;
      else return false;
    } else {
      return false;
    }
  }
  if (!std::isfinite(magnitude)) return false;
  value = negative ? -magnitude : magnitude;
  s.p = q;
  return true;
}

bool readFlag(Scanner& s, bool& flag) {
  if (s.p < s.end && (*s.p == '0' || *s.p == '1')) {
    flag = *s.p == '1';
    ++s.p;
    return true;
  }
  return false;
}

std::string_view trimSpaces(std::string_view text) {
  while (!text.empty() && isSvgSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSvgSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool parseLength(std::string_view text, const LengthContext& context, Axis axis, double& value) {
  text = trimSpaces(text);
  Scanner s(text);
  double number = 0.0;
  if (!readNumber(s, number)) return false;
  std::string_view unit(s.p, static_cast<size_t>(s.end - s.p));
  double factor = 0.0;
  if (unit.empty() || unit == "px") factor = 1.0;
  else if (unit == "in") factor = 96.0;
  else if (unit == "cm") factor = 96.0 / 2.54;
  else if (unit == "mm") factor = 96.0 / 25.4;
  else if (unit == "pt") factor = 96.0 / 72.0;
  else if (unit == "pc") factor = 16.0;
  else if (unit == "em") factor = context.fontSize;
  else if (unit == "ex") factor = context.fontSize / 2;
  else if (unit == "%") {
    double side = axis == Axis::X   ? context.viewportWidth
                  : axis == Axis::Y ? context.viewportHeight
                                    : std::hypot(context.viewportWidth, context.viewportHeight) / std::sqrt(2.0);
    factor = side / 100.0;
  } else {
    return false;
  }
  value = number * factor;
  return std::isfinite(value);
}

bool parseLength(std::string_view text, double& value) {
  text = trimSpaces(text);
  if (!text.empty() && (text.back() == '%' || text.ends_with("em") || text.ends_with("ex"))) return false;
  return parseLength(text, LengthContext{}, Axis::Other, value);
}

}  // namespace vexlo_shape::svg
