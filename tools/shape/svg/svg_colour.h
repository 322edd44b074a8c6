// Colours and paints as SVG writes them: named colours, #rgb, #rrggbb,
// rgb(r, g, b) with numbers or percentages, none, currentColor, url(#id).
#pragma once

#include <cstdint>
#include <string_view>

namespace vexlo_shape::svg {

enum class PaintKind { Unset, None, Colour, CurrentColour, Reference, Invalid };

struct Paint {
  PaintKind kind = PaintKind::Unset;
  uint32_t rgb = 0;  // 0x00RRGGBB when kind is Colour
};

// A colour value; false when it is not one.
bool parseColour(std::string_view text, uint32_t& rgb);

// A stroke or fill value. "inherit" gives Unset (the parent's value stays).
Paint parsePaint(std::string_view text);

}  // namespace vexlo_shape::svg
