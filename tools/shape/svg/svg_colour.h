// Colours and paints as SVG and CSS write them: named colours, transparent,
// #rgb, #rgba, #rrggbb, #rrggbbaa, rgb() and rgba() with numbers or
// percentages, hsl() and hsla(), none, currentColor, url(#id) with an
// optional fallback colour.
#pragma once

#include <cstdint>
#include <string_view>

namespace vexlo_shape::svg {

enum class PaintKind { Unset, None, Colour, CurrentColour, Reference, Invalid };

struct Paint {
  Paint() = default;
  Paint(PaintKind kind_, uint32_t argb_ = 0) : kind(kind_), argb(argb_) {}

  PaintKind kind = PaintKind::Unset;
  uint32_t argb = 0;             // 0xAARRGGBB when kind is Colour
  std::string_view reference;    // the id after '#' when kind is Reference
  PaintKind fallbackKind = PaintKind::Unset;  // a Reference's fallback: Unset, None, Colour or CurrentColour
  uint32_t fallbackArgb = 0;
};

// A colour value as 0xAARRGGBB; false when it is not one. currentColor is
// not a colour here (parsePaint handles it).
bool parseColour(std::string_view text, uint32_t& argb);

// A stroke or fill value. "inherit" gives Unset (the parent's value stays).
Paint parsePaint(std::string_view text);

}  // namespace vexlo_shape::svg
