/*
 * Turns option text into a checked distance and builds the names of numbered outputs; neither
 * function touches a file.
 */
#include "outline_options.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "tool_error.h"

namespace vexlo_shape {

double parseDistance(const std::string& text, const std::string& option) {
  std::string_view digits = text;
  // std::from_chars takes no leading plus sign, so one is dropped first.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  const bool number = !digits.empty() && result.ec == std::errc() && result.ptr == digits.data() + digits.size();
  if (!number || std::isnan(value) || value < 0)
    throw ToolError(option + " " + text, "expected a number at or above 0 (or inf)", kExitUsage);
  return value == 0 ? 0.0 : value;  // -0 is 0
}

std::string numberedName(const std::string& output, size_t number) {
  const size_t slash = output.find_last_of('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = output.find_last_of('.');
  const std::string suffix = "-" + std::to_string(number);
  // A dot at or before base belongs to a directory or starts a hidden name: out.d/ship with number
  // 3 has its dot at 3 and base 6, giving out.d/ship-3.
  if (dot == std::string::npos || dot <= base) return output + suffix;
  return output.substr(0, dot) + suffix + output.substr(dot);
}

}  // namespace vexlo_shape
