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

#include <cstddef>
#include <cstdint>
#include <memory>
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

// ---- Many primitives in a row ----------------------------------------------
// These draw exactly the pixels, in exactly the order, of the single calls
// they stand for; they only spare the work each call repeats (finding the
// destination, rounding a shared end point twice, tracing the same circle).

// A point of a stroke list: a pixel that starts a stroke, or the end of a
// line from the point before.
struct StrokePoint {
  float x = 0.0f;
  float y = 0.0f;
  Colour colour = 0;
  int32_t startsStroke = 0;  // non-zero: drawPixel here; zero: drawLineTo here
};

// For each point in order: drawPixel when it starts a stroke, drawLineTo
// otherwise (the first line starts at the pen). The pen ends at the last
// point.
void drawStrokes(Image* dst, const StrokePoint* points, int32_t count);

// Rows [top, bottom) of a destination. Drawing can be split between threads
// by rows: when each thread draws every primitive, in the same order, into
// its own band, each pixel sees the same primitives in the same order as
// when one thread draws them all, so blending gives the same bytes.
struct RowBand {
  int32_t top = 0;
  int32_t bottom = 0;
};

// drawStrokes restricted to the pixels in rows: starts from *pen and leaves
// the last point there instead of the shared pen position, and touches no
// shared state, so threads may draw separate bands of one destination at
// the same time.
void drawStrokesInRows(Image* dst, RowBand rows, PenPosition& pen, const StrokePoint* points, int32_t count);

// Circles of one radius and one colour, drawn one after another as
// drawCircle would draw them. Circles wholly on the destination are stamped
// from one traced pattern. An opaque circle whose rounded centre this batch
// has already drawn is skipped: it would only set the same pixels to the same
// colour again. The batch needs the destination unchanged by other drawing
// while it is in use.
class CentreMap;

class CircleBatch {
 public:
  // expectedCircles: about how many circles will be drawn; it decides
  // whether remembering centres is worth its memory.
  CircleBatch(Image* dst, float radius, Colour colour, int64_t expectedCircles);
  // The same circles drawn only where they lie in rows; such a batch leaves
  // the pen position alone and touches no shared state (see RowBand).
  CircleBatch(Image* dst, RowBand rows, float radius, Colour colour, int64_t expectedCircles);
  CircleBatch(const CircleBatch&) = delete;
  CircleBatch& operator=(const CircleBatch&) = delete;
  ~CircleBatch();

  // One circle centred on (cx, cy). The pen moves to the centre.
  void draw(float cx, float cy);

  // Circles centred on (xy[0], xy[1]), (xy[2], xy[3]), ... in that order,
  // count of them. The pen moves to the last centre.
  void draw(const float* xy, int32_t count);

  // A circle on every centre the map marks, in row order; the pen is not
  // moved. For an opaque colour the order changes nothing, so this draws
  // what drawing the circle of every point the map was given would draw.
  // The map must be of this batch's destination and radius.
  void draw(const CentreMap& centres);

 private:
  // A circle around a rounded centre, in the rows, unless remembered.
  void drawRounded(int64_t x0, int64_t y0);

  static constexpr int kMaxPatternRadius = 16;
  static constexpr int kMaxPatternPixels = 8 * (kMaxPatternRadius + 1);

  Image& img_;
  Colour colour_;
  int64_t top_ = 0, bottom_ = 0;  // the rows drawn
  bool movesPen_ = false;
  int64_t r_ = -1;          // rounded radius; -1 when circles draw nothing
  int patternSize_ = 0;     // 0: no pattern, every circle traced on its own
  ptrdiff_t pattern_[kMaxPatternPixels];  // pixel offsets from the centre
  std::unique_ptr<uint64_t[]> seen_;      // one bit for each centre that can touch the rows
  int64_t seenWidth_ = 0;
};

// The rounded centres of circles of one radius that can touch a
// destination, one bit each: a record that threads can fill apart (each its
// own map, from its share of the points) without touching the destination,
// merged and drawn at once by CircleBatch::draw.
class CentreMap {
 public:
  // Radii that round to 0..64 are supported; ok() tells.
  CentreMap(const Image* dst, float radius);
  CentreMap(const CentreMap&) = delete;
  CentreMap& operator=(const CentreMap&) = delete;
  ~CentreMap();

  // False when the radius is not supported or memory ran out: then nothing
  // is marked, and the caller draws its circles one by one.
  bool ok() const { return bits_ != nullptr; }

  // Marks the rounded centres of the points (xy[0], xy[1]), ... from which a
  // circle can touch the destination; points that are not numbers mark
  // nothing. Touches no shared state.
  void mark(const float* xy, int32_t count);

  // Adds the marks of another map of the same destination and radius.
  void merge(const CentreMap& other);

 private:
  friend class CircleBatch;
  int64_t width_ = 0, height_ = 0;  // of the destination
  int64_t r_ = 0;
  int64_t mapWidth_ = 0;            // width_ + 2 r: centres from -r to width_ - 1 + r
  size_t words_ = 0;
  std::unique_ptr<uint64_t[]> bits_;
};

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
