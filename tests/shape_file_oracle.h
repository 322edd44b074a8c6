// printf as the oracle for the digits of shape files, shared by the shape
// file tests and the reader's fuzz target.
#pragma once

#include <cstdio>
#include <string>

namespace vexlo_test {

// What printf writes for "%.16g", with the file's blank in front of
// non-negative text and its exponent of at least three digits.
inline std::string printfDouble(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.16g", v);
  std::string s = text;
  const size_t e = s.find('e');
  if (e != std::string::npos && s.size() - (e + 2) < 3) s.insert(e + 2, 3 - (s.size() - (e + 2)), '0');
  if (s[0] != '-') s.insert(0, " ");
  return s;
}

}  // namespace vexlo_test
