/*
 * Turns the text of options into numbers, sizes and colours, and throws ToolError with the usage
 * status for text it cannot take. The small readers sideOf and readDouble only signal failure; the
 * parse functions that call them choose the wording and pass it to refuse, so each message names
 * the option and the text given.
 */
#include "render_options.h"

#include <charconv>
#include <cmath>

#include "tool_error.h"

namespace vexlo_shape {
namespace {

[[noreturn]] void refuse(const std::string& option, const std::string& reason) {
  throw ToolError(option, reason, kExitUsage);
}

// A whole number made only of digits, or -1 when it is not one; sides far
// above the limit come back as the limit plus one rather than overflowing.
long long sideOf(std::string_view digits) {
  if (digits.empty()) return -1;
  long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    // Stopping here bounds value whatever the number of digits: with a limit of 16384, 99999 stops
    // at its fifth digit.
    if (value > kMaxRenderSide) return kMaxRenderSide + 1;
  }
  return value;
}

bool readDouble(std::string_view text, double& value) {
  // std::from_chars rejects a leading plus, so one is dropped; it does read inf and nan, which the
  // isfinite test then turns away.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

void parseSize(const std::string& text, RenderOptions& options) {
  const std::string option = "--size " + text;
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) refuse(option, "expected WIDTHxHEIGHT, such as 640x480");
  // A leading minus is no digit: negative sides are malformed and refused.
  const long long w = sideOf(std::string_view(text).substr(0, x));
  // A second x lands in this part and is no digit, so 640x480x2 is refused; an empty side gives -1
  // as well.
  const long long h = sideOf(std::string_view(text).substr(x + 1));
  if (w < 0 || h < 0) refuse(option, "expected WIDTHxHEIGHT, such as 640x480");
  if (w < 1 || h < 1 || w > kMaxRenderSide || h > kMaxRenderSide)
    refuse(option, "each side must be from 1 to " + std::to_string(kMaxRenderSide) + " pixels");
  options.width = static_cast<int>(w);
  options.height = static_cast<int>(h);
}

void parseOrigin(const std::string& text, RenderOptions& options) {
  const size_t comma = text.find(',');
  double x = 0, y = 0;
  if (comma == std::string::npos || !readDouble(std::string_view(text).substr(0, comma), x) ||
      !readDouble(std::string_view(text).substr(comma + 1), y))
    refuse("--origin " + text, "expected X,Y, two finite numbers such as 320,240");
  // Reached only when both numbers were read, so a refused text leaves options as it was.
  options.originX = x;
  options.originY = y;
  options.originGiven = true;
}

uint32_t parseRgb(const std::string& text, const std::string& option) {
  uint32_t rgb = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), rgb, 16);
  // The length test keeps out short forms such as F80, which would otherwise read as a valid
  // number.
  if (text.size() != 6 || result.ec != std::errc() || result.ptr != text.data() + text.size())
    refuse(option + " " + text, "expected RRGGBB in hexadecimal, such as FF8000");
  return 0xFF000000u | rgb;
}

uint32_t parseBackground(const std::string& text) {
  if (text == "black") return 0xFF000000;
  if (text == "white") return 0xFFFFFFFF;
  return parseRgb(text, "--background");
}

double parseFinite(const std::string& text, const std::string& what) {
  double value = 0;
  if (!readDouble(text, value)) refuse(what + " " + text, "expected a finite number");
  return value;
}

}  // namespace vexlo_shape
