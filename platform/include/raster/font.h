// The 8 x 8 font of the raster core: our own glyphs for printable ASCII.
#pragma once

#include <array>
#include <cstdint>

namespace raster {

inline constexpr int kGlyphSize = 8;

// Eight rows, top first; in each row bit 7 is the leftmost pixel.
using GlyphRows = std::array<uint8_t, kGlyphSize>;

// The glyph of a character. Characters outside 0x20..0x7E have an empty glyph.
const GlyphRows& glyph(unsigned char c);

}  // namespace raster
