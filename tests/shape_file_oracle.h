// printf as the oracle for the digits of shape files, shared by the shape
// file tests and the reader's fuzz target.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <limits>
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

// The text a shape file holds for a coordinate: printf's, except for an
// infinity, which printf writes as a word the reader takes for 0; the file
// has a decimal too large for a double instead, which reads back as the
// infinity of its sign.
inline std::string writtenDouble(double v) {
  if (v == std::numeric_limits<double>::infinity()) return " 1e+999";
  if (v == -std::numeric_limits<double>::infinity()) return "-1e+999";
  return printfDouble(v);
}

// What a shape file's reader should make of a coordinate written as
// writtenDouble writes it: strtod's value for a number, and 0 for the words
// printf writes for NaNs ("nan", "-nan"), which are no number there.
inline double readBackOracle(const std::string& printed) {
  size_t at = printed.find_first_not_of(' ');
  if (at < printed.size() && printed[at] == '-') ++at;
  if (at >= printed.size() || printed[at] < '0' || printed[at] > '9') return 0.0;
  return std::strtod(printed.c_str(), nullptr);
}

}  // namespace vexlo_test
