// Names for the rows of parameterised tables: each row is a test of its
// own, named from the prose that describes it.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace vexlo_test {

// "T-touch: an end on the other's inside" -> "TTouchAnEndOnTheOthersInside":
// words capitalised and run together, everything but letters and digits
// dropped (a test name holds nothing else). Rows must differ in name: the
// test framework refuses two tests of one name.
inline std::string caseName(std::string_view prose) {
  std::string name;
  bool wordStart = true;
  for (char c : prose) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      name += wordStart ? static_cast<char>(std::toupper(u)) : c;
      wordStart = false;
    } else if (c != '\'') {
      wordStart = true;
    }
  }
  return name;
}

}  // namespace vexlo_test
