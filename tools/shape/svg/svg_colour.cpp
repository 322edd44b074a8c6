// Colour parsing. The named colours are CSS's basic set and the common
// extended names icon sets use; an unknown name is not a colour.
#include "svg_colour.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "svg_numbers.h"

namespace vexlo_shape::svg {

namespace {

struct Named {
  std::string_view name;
  uint32_t rgb;
};

constexpr Named kNamed[] = {
    {"aqua", 0x00FFFF},   {"black", 0x000000},   {"blue", 0x0000FF},    {"brown", 0xA52A2A},
    {"cyan", 0x00FFFF},   {"darkgray", 0xA9A9A9}, {"darkgrey", 0xA9A9A9}, {"fuchsia", 0xFF00FF},
    {"gold", 0xFFD700},   {"gray", 0x808080},    {"green", 0x008000},   {"grey", 0x808080},
    {"lightgray", 0xD3D3D3}, {"lightgrey", 0xD3D3D3}, {"lime", 0x00FF00}, {"magenta", 0xFF00FF},
    {"maroon", 0x800000}, {"navy", 0x000080},    {"olive", 0x808000},   {"orange", 0xFFA500},
    {"pink", 0xFFC0CB},   {"purple", 0x800080},  {"red", 0xFF0000},     {"silver", 0xC0C0C0},
    {"teal", 0x008080},   {"violet", 0xEE82EE},  {"white", 0xFFFFFF},   {"yellow", 0xFFFF00},
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// One channel of rgb(): 0..255, or a percentage; clamped as CSS does.
bool readChannel(Scanner& s, uint32_t& channel) {
  double v = 0.0;
  if (!readNumber(s, v)) return false;
  if (s.p < s.end && *s.p == '%') {
    ++s.p;
    v = v * 255.0 / 100.0;
  }
  v = std::clamp(v, 0.0, 255.0);
  channel = static_cast<uint32_t>(std::lround(v));
  return true;
}

}  // namespace

bool parseColour(std::string_view text, uint32_t& rgb) {
  text = trimSpaces(text);
  if (!text.empty() && text[0] == '#') {
    std::string_view hex = text.substr(1);
    if (hex.size() != 3 && hex.size() != 6) return false;
    uint32_t v = 0;
    for (char c : hex) {
      int h = hexValue(c);
      if (h < 0) return false;
      v = v * 16 + static_cast<uint32_t>(h);
    }
    if (hex.size() == 3) {
      v = ((v >> 8) & 0xF) * 0x110000 + ((v >> 4) & 0xF) * 0x1100 + (v & 0xF) * 0x11;
    }
    rgb = v;
    return true;
  }
  if (text.size() > 4 && equalsIgnoringCase(text.substr(0, 4), "rgb(") && text.back() == ')') {
    Scanner s(text.substr(4, text.size() - 5));
    uint32_t r, g, b;
    skipSpaces(s);
    if (!readChannel(s, r)) return false;
    skipSeparator(s);
    if (!readChannel(s, g)) return false;
    skipSeparator(s);
    if (!readChannel(s, b)) return false;
    skipSpaces(s);
    if (!s.atEnd()) return false;
    rgb = (r << 16) | (g << 8) | b;
    return true;
  }
  for (const Named& n : kNamed) {
    if (equalsIgnoringCase(text, n.name)) {
      rgb = n.rgb;
      return true;
    }
  }
  return false;
}

Paint parsePaint(std::string_view text) {
  text = trimSpaces(text);
  if (text == "none") return {PaintKind::None, 0};
  if (text == "inherit") return {PaintKind::Unset, 0};
  if (equalsIgnoringCase(text, "currentColor")) return {PaintKind::CurrentColour, 0};
  if (text.substr(0, 4) == "url(") return {PaintKind::Reference, 0};
  uint32_t rgb = 0;
  if (parseColour(text, rgb)) return {PaintKind::Colour, rgb};
  return {PaintKind::Invalid, 0};
}

}  // namespace vexlo_shape::svg
