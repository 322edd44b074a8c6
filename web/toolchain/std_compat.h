// What the C++20 library of Debian's Emscripten (3.1.6, libc++ 14) lacks and
// the sources use: std::from_chars and std::to_chars for double,
// std::make_unique_for_overwrite and std::bit_cast. The browser build includes this header in
// every source (-include); the desktop's library has both.
//
// from_chars here reads what the standard's does, through strtod, which
// Emscripten's C library rounds correctly: in general format a decimal
// number (digits, an optional point and digits, an optional exponent e/E
// with digits), in hex format the same with hexadecimal digits and a p/P
// exponent. It never takes a sign, blanks, "0x", "inf" or "nan"; a value too
// large or too small for a double gives std::errc::result_out_of_range with
// the pointer past the number, and the value unchanged. to_chars with a
// format and a precision writes what printf's %.*g, %.*e or %.*f writes,
// which is how the standard defines it.
#pragma once

#if defined(__EMSCRIPTEN__) && defined(__cplusplus)

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace std {

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
template <typename T>
  requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
template <typename T>
  requires(!is_array_v<T>)
unique_ptr<T> make_unique_for_overwrite() {
  return unique_ptr<T>(new T);
}
#endif

#if !defined(__cpp_lib_bit_cast)
// The compiler has the builtin that the standard's bit_cast is made of; only
// the library's wrapper is missing.
template <typename To, typename From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

namespace vexlo_compat {

inline bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isHexDigit(char c) { return isDecimalDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// The end of the longest number at [p, last) in the pattern of the format,
// or p when there is none.
inline const char* numberEnd(const char* p, const char* last, bool hex) {
  auto digit = hex ? isHexDigit : isDecimalDigit;
  const char* q = p;
  bool any = false;
  while (q < last && digit(*q)) ++q, any = true;
  if (q < last && *q == '.') {
    const char* r = q + 1;
    while (r < last && digit(*r)) ++r, any = true;
    q = r;
  }
  if (!any) return p;
  const char marker = hex ? 'p' : 'e';
  if (q < last && (*q | 0x20) == marker) {
    const char* r = q + 1;
    if (r < last && (*r == '+' || *r == '-')) ++r;
    if (r < last && isDecimalDigit(*r)) {
      while (r < last && isDecimalDigit(*r)) ++r;
      q = r;
    }
  }
  return q;
}

}  // namespace vexlo_compat

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format format = chars_format::general) {
  const bool hex = format == chars_format::hex;
  const char* end = vexlo_compat::numberEnd(first, last, hex);
  if (end == first) return {first, errc::invalid_argument};
  string text = hex ? "0x" : "";
  text.append(first, end);
  errno = 0;
  const double parsed = strtod(text.c_str(), nullptr);
  if (errno == ERANGE && (parsed == 0.0 || isinf(parsed))) return {end, errc::result_out_of_range};
  value = parsed;
  return {end, errc()};
}

inline to_chars_result to_chars(char* first, char* last, double value, chars_format format, int precision) {
  const char* pattern = format == chars_format::scientific ? "%.*e" : format == chars_format::fixed ? "%.*f" : "%.*g";
  char text[400];
  const int n = snprintf(text, sizeof text, pattern, precision, value);
  if (n < 0 || n >= static_cast<int>(sizeof text) || n > last - first) return {last, errc::value_too_large};
  for (int i = 0; i < n; ++i) first[i] = text[i];
  return {first + n, errc()};
}

}  // namespace std

#endif
