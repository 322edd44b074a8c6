// Tracing: the boundary of an image's solid pixels, linked row by row.
//
// The image is read one row of pixels at a time; two rows of "solid" flags
// (the row above a line of corners and the row below) are all that is kept
// of it. At each corner (i, j) the four pixels around it,
//     a = (i-1, j-1)   b = (i, j-1)
//     c = (i-1, j)     d = (i, j)
// decide which of the four pixel edges meeting there are boundary edges and
// which way they run (solid on the right on the screen):
//     edge above (x = i):  a solid: runs down into the corner; b solid: up, out of it
//     edge below:          c solid: runs down, out of it;      d solid: up, into it
//     edge left (y = j):   c solid: runs right, into it;      a solid: left, out of it
//     edge right:          d solid: runs right, out of it;     b solid: left, into it
// With one or three solid pixels the boundary turns there: one vertex. With
// two side by side it runs straight on: no vertex. With two diagonal ones
// two boundary paths meet; each turns left (towards the solid pixels on its
// right, around the corner they share), so diagonal solid pixels stay joined
// (8-connected islands, 4-connected holes) and the paths only touch.
//
// Each vertex records the vertex its outgoing edge reaches. That one is found
// on the same line of corners (horizontal edges: one pending vertex for the
// whole line, since edges along it do not overlap) or further down the same
// column (vertical edges: one pending vertex per column). Which end waits
// depends on the direction: an edge running right or down is waited for by
// its start, an edge running left or up by its end, and whichever comes
// second in scan order completes the link. Every vertex has exactly one
// outgoing and one incoming edge, so the links form closed cycles: the
// strokes, each followed once from its first vertex in scan order (its
// topmost, then leftmost point).
#include <cstddef>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "kestrum/geometry.h"

namespace kestrum {
namespace {

// 8 bytes a vertex: coordinates fit 16 bits (sides up to kMaxImageSide), and
// the link's top bit marks a vertex already followed.
struct Link {
  uint16_t x;
  uint16_t y;
  uint32_t next;
};
constexpr uint32_t kVisited = 0x80000000u;
constexpr uint32_t kNone = 0x7FFFFFFFu;

bool solidPixel(raster::Colour c, const TraceSettings& s) {
  if (s.rule == SolidRule::notKeyColour) return (c & 0x00FFFFFFu) != (s.keyColour & 0x00FFFFFFu);
  return (c >> 24) >= s.alphaThreshold;
}

// Row y's flags into flags[1 .. width]; flags[0] and flags[width + 1] stay 0,
// the empty pixels beyond the sides.
void readRow(const raster::Image& image, int32_t y, const TraceSettings& s, std::vector<uint8_t>& flags) {
  const raster::Colour* row = image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width);
  for (int32_t x = 0; x < image.width; ++x) flags[static_cast<size_t>(x) + 1] = solidPixel(row[x], s) ? 1 : 0;
}

// The linking pass. Throws std::bad_alloc when the vertices do not fit, or
// are more than the settings allow.
void linkBoundary(const raster::Image& image, const TraceSettings& s, std::vector<Link>& links) {
  const int32_t w = image.width, h = image.height;
  std::vector<uint8_t> above(static_cast<size_t>(w) + 2, 0), below(static_cast<size_t>(w) + 2, 0);
  std::vector<uint32_t> column(static_cast<size_t>(w) + 1, kNone);
  for (int32_t j = 0; j <= h; ++j) {
    above.swap(below);
    if (j < h) {
      readRow(image, j, s, below);
    } else {
      std::fill(below.begin(), below.end(), 0);
    }
    uint32_t pendingInRow = kNone;
    for (int32_t i = 0; i <= w; ++i) {
      const int a = above[static_cast<size_t>(i)], b = above[static_cast<size_t>(i) + 1];
      const int c = below[static_cast<size_t>(i)], d = below[static_cast<size_t>(i) + 1];
      const int solid = a + b + c + d;
      if (solid == 0 || solid == 4) continue;
      if (solid == 2 && (a == b || a == c)) continue;  // straight through
      uint32_t& col = column[static_cast<size_t>(i)];
      const auto add = [&]() {
        if (links.size() >= s.maxVertices) throw std::bad_alloc();
        links.push_back(Link{static_cast<uint16_t>(i), static_cast<uint16_t>(j), kNone});
        return static_cast<uint32_t>(links.size() - 1);
      };
      if (solid == 2) {
        if (a) {
          // a and d: coming down from above turns east along d's top;
          // coming up from below turns west along a's bottom.
          const uint32_t v1 = add(), v2 = add();
          links[col].next = v1;               // v1 comes in from above
          links[v2].next = pendingInRow;      // v2 goes out to the left
          col = v2;                           // v2 comes in from below
          pendingInRow = v1;                  // v1 goes out to the right
        } else {
          // b and c: coming in from the left turns up along b's side; coming
          // in from the right turns down along c's side.
          const uint32_t v1 = add(), v2 = add();
          links[pendingInRow].next = v1;      // v1 comes in from the left
          links[v1].next = col;               // v1 goes out upwards
          col = v2;                           // v2 goes out downwards
          pendingInRow = v2;                  // v2 comes in from the right
        }
        continue;
      }
      // One turn. Reads of the pending ends (from above and from the left)
      // come before this corner's own edges below and to the right replace them.
      const uint32_t v = add();
      const bool upEdge = a != b, downEdge = c != d, leftEdge = a != c, rightEdge = b != d;
      if (upEdge) {
        if (a) links[col].next = v;  // comes in from above
        else links[v].next = col;    // goes out upwards
      }
      if (leftEdge) {
        if (c) links[pendingInRow].next = v;  // comes in from the left
        else links[v].next = pendingInRow;    // goes out to the left
      }
      if (downEdge) col = v;        // waits below, in or out
      if (rightEdge) pendingInRow = v;
    }
  }
}

}  // namespace

Point BACKDROPORIGIN(int32_t width, int32_t height) {
  const double left = std::round(320.0 - static_cast<double>(width) / 2.0);
  const double top = std::round(240.0 - static_cast<double>(height) / 2.0);
  return Point{left - 320.0 - 0.5, top - 240.0 - 0.5};
}

TraceOutcome TRACEIMAGE(Outline& outline, const raster::Image& image, const TraceSettings& settings) {
  if (image.width < 0 || image.height < 0 || image.width > raster::kMaxImageSide ||
      image.height > raster::kMaxImageSide ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    return TraceOutcome::badImage;
  try {
    std::vector<Stroke> strokes;
    if (image.width > 0 && image.height > 0) {
      std::vector<Link> links;
      linkBoundary(image, settings, links);
      const double ox = settings.origin.x, oy = settings.origin.y;
      for (size_t start = 0; start < links.size(); ++start) {
        if (links[start].next & kVisited) continue;
        // Once round to measure (twice the signed area, in pixels) and mark,
        size_t count = 0;
        int64_t twiceArea = 0;
        uint32_t k = static_cast<uint32_t>(start);
        do {
          Link& l = links[k];
          const Link& n = links[l.next & ~kVisited];
          twiceArea += static_cast<int64_t>(l.x) * n.y - static_cast<int64_t>(n.x) * l.y;
          ++count;
          l.next |= kVisited;
          k = l.next & ~kVisited;
        } while (k != start);
        if (static_cast<double>(std::llabs(twiceArea)) < 2.0 * settings.minArea) continue;
        // and once more to copy the points, the first repeated at the end.
        Stroke stroke;
        stroke.reserve(count + 1);
        k = static_cast<uint32_t>(start);
        do {
          stroke.push_back(Point{ox + links[k].x, oy + links[k].y});
          k = links[k].next & ~kVisited;
        } while (k != start);
        stroke.push_back(stroke.front());
        strokes.push_back(std::move(stroke));
      }
    }
    outline.strokes.swap(strokes);
    return TraceOutcome::traced;
  } catch (const std::bad_alloc&) {
    return TraceOutcome::noMemory;
  }
}

}  // namespace kestrum
