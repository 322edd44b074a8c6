// Text in the 8 x 8 font: glyph pixels only, each character 8 pixels wide.
#include "raster/font.h"
#include "raster_internal.h"

namespace raster {

// Draws a string left to right in cells of kGlyphSize pixels, plotting the set bits of each glyph
// row, highest bit leftmost, through the clipped pixel store.
void drawText(Image* dst, float x, float y, std::string_view text, Colour colour) {
  int64_t left, top;
  if (!detail::roundCoordinate(x, left) || !detail::roundCoordinate(y, top)) return;
  Image& img = detail::destination(dst);
  if (top + kGlyphSize <= 0 || top >= img.height) return;
  for (size_t i = 0; i < text.size(); ++i) {
    const int64_t cellX = left + static_cast<int64_t>(i) * kGlyphSize;
    if (cellX >= img.width) break;
    // A cell left of the image is skipped since later ones may show; one past the right edge ends
    // the loop.
    if (cellX + kGlyphSize <= 0) continue;
    const GlyphRows& rows = glyph(static_cast<unsigned char>(text[i]));
    for (int row = 0; row < kGlyphSize; ++row) {
      const uint8_t bits = rows[row];
      if (bits == 0) continue;
      for (int col = 0; col < kGlyphSize; ++col) {
        if (bits & (0x80u >> col)) detail::plotClipped(img, cellX + col, top + row, colour);
      }
    }
  }
}

}  // namespace raster
