// Drawing primitives of the raster core.
//
// Every primitive takes its destination first: an image, or null for the
// screen. Coordinates arrive in single precision; each is rounded to the
// nearest pixel with halves away from zero, and whatever falls outside the
// destination is clipped without error. Clipping never walks the off-image
// part of a shape, so a line to (1e9, -1e9) costs what its visible part costs.
// A coordinate that is not a number, or infinite, makes the primitive draw
// nothing.
//
// Colours blend: a colour whose alpha byte is 0xFF is written as it is;
// otherwise red, green and blue each become
//     floor((destination * (256 - a) + source * a) / 256)
// and the destination keeps its own alpha byte. Alpha 0 leaves a pixel as it
// was. Every primitive touches each of its pixels once, so overlapping parts
// of one primitive never blend twice.
//
// There is one pen position for all destinations: the last point drawn.
// Pixels, lines and boxes leave it at their last point, circles at their
// centre. Text leaves it alone.
#pragma once

#include <string_view>

#include "raster/image.h"

namespace raster {

struct PenPosition {
  float x = 0.0f;
  float y = 0.0f;
};

PenPosition penPosition();
void setPenPosition(float x, float y);

// Blends one colour into one colour word, as described above.
Colour blend(Colour destination, Colour source);

// One pixel. The pen moves to (x, y).
void drawPixel(Image* dst, float x, float y, Colour colour);

// A solid line with both end pixels. The pen moves to (x2, y2).
void drawLine(Image* dst, float x1, float y1, float x2, float y2, Colour colour);

// A solid line from the pen position to (x, y), both end pixels included.
void drawLineTo(Image* dst, float x, float y, Colour colour);

// Box outline between two corners, both included. The pen moves to (x2, y2).
void drawBox(Image* dst, float x1, float y1, float x2, float y2, Colour colour);

// Filled box between two corners, both included. The pen moves to (x2, y2).
void fillBox(Image* dst, float x1, float y1, float x2, float y2, Colour colour);

// Unfilled round circle, full turn, centred on (cx, cy). The radius is
// rounded like a coordinate; 0 draws the centre pixel, a negative radius or
// one above 2^40 draws nothing. The pen moves to the centre.
void drawCircle(Image* dst, float cx, float cy, float radius, Colour colour);

// Text in the 8 x 8 font with the top-left corner of the first character at
// (x, y); each character is 8 pixels wide. Only glyph pixels are drawn.
// Bytes outside printable ASCII draw nothing but still take their 8 pixels.
void drawText(Image* dst, float x, float y, std::string_view text, Colour colour);

// The colour word at (x, y) of the destination; 0 outside it.
Colour readPixel(const Image* dst, float x, float y);

// Copies src with its top-left pixel at (x, y), clipped, without blending,
// skipping every pixel whose low 24 bits are 0xFF00FF. The pen is not moved.
void drawImage(Image* dst, float x, float y, const Image& src);

}  // namespace raster
