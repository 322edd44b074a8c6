// Numbers and colours as the tool prints them.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vexlo_shape {

// The shortest text that reads back to the same double (std::to_chars
// without a precision); -0 stays "-0". Only for finite values.
inline std::string shortestText(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// 0xAARRGGBB as "#AARRGGBB", upper-case hex digits.
inline std::string colourText(uint32_t colour) {
  char text[10];
  std::snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(colour));
  return text;
}

}  // namespace vexlo_shape
