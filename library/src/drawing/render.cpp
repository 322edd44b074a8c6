// Drawing shapes and vertex markers through the raster core.
//
// Large shapes are drawn by two threads, each into one half of the
// destination's rows. Each thread walks the whole shape and draws every
// primitive, in order, clipped to its band: every pixel then sees the same
// primitives in the same order as with one thread, so the bytes are the same.
// Placing and rounding the vertices is done twice; the pixel work is halved.
#include <algorithm>
#include <cmath>

#include "kestrum/kestrum.h"
#include "raster/draw.h"
#include "drawing_helper.h"
#include "shapes/placement.h"

namespace kestrum {
namespace {

constexpr float kMarkerRadius = 4.0f;

// Stroke points handed to the raster core at a time.
constexpr int32_t kRunLength = 256;

// Shapes with at least this many vertices are drawn in two bands.
constexpr int32_t kBandedFrom = 1 << 15;

// A WebAssembly build without thread support cannot start a thread (and
// could not catch the failure): it draws every shape on the caller.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreadsAvailable = false;
#else
constexpr bool kThreadsAvailable = true;
#endif

// World coordinates reach the raster core narrowed to single precision.
float narrow(double v) { return static_cast<float>(v); }

// Hands visit(index, x, y, vertex) the world position of each vertex from
// first to last - 1 in index order, narrowed as the raster core takes it,
// with the stored vertex.
template <typename Visit>
void forEachPlacedVertex(const Polygon& shape, int32_t first, int32_t last, Visit visit) {
  if (shape.vertexCount <= 0 || shape.vertices == nullptr) return;
  const detail::Placement place = detail::placementOf(shape);
  for (int32_t i = first; i < last; ++i) {
    const Vertex& v = shape.vertices[i];
    double wx, wy;
    detail::toWorld(place, v.x, v.y, wx, wy);
    visit(i, narrow(wx), narrow(wy), v);
  }
}

raster::Image& destinationOf(const RenderTarget& target) {
  return target.destination != nullptr ? *target.destination : raster::screen();
}

bool drawInBands(const Polygon& shape, const raster::Image& img) {
  return kThreadsAvailable && shape.vertexCount >= kBandedFrom && img.height >= 2;
}

// Runs first() on the caller and second() on the drawing helper thread at
// the same time (both on the caller when the helper is not to be had).
template <typename First, typename Second>
void onTwoThreads(First first, Second second) {
  detail::runBeside(first, second);
}

// Runs draw(rows) for the upper and the lower half of the image's rows on
// two threads.
template <typename Draw>
void inTwoBands(const raster::Image& img, Draw draw) {
  const int32_t middle = img.height / 2;
  const raster::RowBand upper{0, middle}, lower{middle, img.height};
  onTwoThreads([&draw, upper] { draw(upper); }, [&draw, lower] { draw(lower); });
}

// The narrowed world position of the last vertex, where drawing the shape
// leaves the pen.
raster::PenPosition lastPlaced(const Polygon& shape) {
  const Vertex& v = shape.vertices[shape.vertexCount - 1];
  double wx, wy;
  detail::toWorld(detail::placementOf(shape), v.x, v.y, wx, wy);
  return {narrow(wx), narrow(wy)};
}

// The shape's strokes as RENDERPOLY draws them, handed a run at a time to
// drawRun(points, count).
template <typename DrawRun>
void strokesOf(const Polygon& shape, DrawRun drawRun) {
  // Vertex 0 and pen-up vertices start a stroke with a pixel; every other
  // vertex ends a line from the one before.
  raster::StrokePoint run[kRunLength];
  int32_t filled = 0;
  forEachPlacedVertex(shape, 0, shape.vertexCount, [&](int32_t index, float x, float y, const Vertex& v) {
    run[filled++] = raster::StrokePoint{x, y, v.colour, index == 0 || v.penUp != 0 ? 1 : 0};
    if (filled == kRunLength || index == shape.vertexCount - 1) {
      drawRun(run, filled);
      filled = 0;
    }
  });
}

// The narrowed world positions of vertices first to last - 1 as (x, y)
// pairs, handed a run at a time to drawRun(centres, count).
template <typename DrawRun>
void centresOf(const Polygon& shape, int32_t first, int32_t last, DrawRun drawRun) {
  float centres[2 * kRunLength];
  int32_t filled = 0;
  forEachPlacedVertex(shape, first, last, [&](int32_t index, float x, float y, const Vertex&) {
    centres[2 * filled] = x;
    centres[2 * filled + 1] = y;
    if (++filled == kRunLength || index == last - 1) {
      drawRun(centres, filled);
      filled = 0;
    }
  });
}

// Whether the shape's segments are long on the image: on average more than
// kLongSegment pixels along x and y together, judged from 1,024 segments
// spread over the shape. Two bands pay only then: each thread places every
// vertex, and only the pixels are shared out, so for a dense outline of
// short segments the second thread would only repeat the first one's work.
bool longSegments(const Polygon& shape) {
  constexpr double kLongSegment = 4.0;
  constexpr int32_t kSamples = 1024;
  const detail::Placement place = detail::placementOf(shape);
  const int32_t stride = std::max<int32_t>(1, (shape.vertexCount - 1) / kSamples);
  double total = 0.0;
  int32_t counted = 0;
  for (int32_t i = 0; i + 1 < shape.vertexCount && counted < kSamples; i += stride, ++counted) {
    double ax, ay, bx, by;
    detail::toWorld(place, shape.vertices[i].x, shape.vertices[i].y, ax, ay);
    detail::toWorld(place, shape.vertices[i + 1].x, shape.vertices[i + 1].y, bx, by);
    const double length = std::fabs(bx - ax) + std::fabs(by - ay);
    if (length < 1e6) total += length;  // not a number, or far away: no pixels to share
  }
  return counted > 0 && total > kLongSegment * counted;
}

}  // namespace

void RENDERPOLY(const RenderTarget& target, const Polygon& shape) {
  if (shape.vertexCount <= 0 || shape.vertices == nullptr) return;
  raster::Image* dst = target.destination;
  const raster::Image& img = destinationOf(target);
  if (!drawInBands(shape, img) || !longSegments(shape)) {
    strokesOf(shape, [dst](const raster::StrokePoint* run, int32_t count) { raster::drawStrokes(dst, run, count); });
    return;
  }
  const raster::PenPosition start = raster::penPosition();
  inTwoBands(img, [&shape, dst, start](raster::RowBand rows) {
    raster::PenPosition pen = start;
    strokesOf(shape, [dst, rows, &pen](const raster::StrokePoint* run, int32_t count) {
      raster::drawStrokesInRows(dst, rows, pen, run, count);
    });
  });
  const raster::PenPosition last = lastPlaced(shape);
  raster::setPenPosition(last.x, last.y);
}

void RENDERLIST(const RenderTarget& target, const Polygon* shapes, int32_t count) {
  for (int32_t i = 0; i < count; ++i) RENDERPOLY(target, shapes[i]);
}

void RENDERVERTICES(const RenderTarget& target, const Polygon& shape, uint32_t colour) {
  if (shape.vertexCount <= 0 || shape.vertices == nullptr) return;
  const int32_t count = shape.vertexCount;
  raster::Image* dst = target.destination;
  const raster::Image& img = destinationOf(target);
  if (!drawInBands(shape, img)) {
    raster::CircleBatch markers(dst, kMarkerRadius, colour, count);
    centresOf(shape, 0, count, [&markers](const float* centres, int32_t n) { markers.draw(centres, n); });
    return;
  }
  const raster::PenPosition last = lastPlaced(shape);
  if ((colour >> 24) == 0xFFu) {
    // Opaque markers of one colour can be drawn in any order: each half of
    // the vertices is placed on its own thread into a map of rounded
    // centres, and every centre of the two maps gets its marker once.
    raster::CentreMap firstHalf(dst, kMarkerRadius), secondHalf(dst, kMarkerRadius);
    if (firstHalf.ok() && secondHalf.ok()) {
      const int32_t middle = count / 2;
      onTwoThreads(
          [&] { centresOf(shape, 0, middle, [&](const float* c, int32_t n) { firstHalf.mark(c, n); }); },
          [&] { centresOf(shape, middle, count, [&](const float* c, int32_t n) { secondHalf.mark(c, n); }); });
      firstHalf.merge(secondHalf);
      raster::CircleBatch markers(dst, kMarkerRadius, colour, 0);
      markers.draw(firstHalf);
      raster::setPenPosition(last.x, last.y);
      return;
    }
  }
  inTwoBands(img, [&shape, dst, colour, count](raster::RowBand rows) {
    raster::CircleBatch markers(dst, rows, kMarkerRadius, colour, count);
    centresOf(shape, 0, count, [&markers](const float* centres, int32_t n) { markers.draw(centres, n); });
  });
  raster::setPenPosition(last.x, last.y);
}

void RENDERSINGLEVERTEX(const RenderTarget& target, const Polygon& shape, int32_t index, uint32_t colour) {
  if (index < 0 || index >= shape.vertexCount) return;
  const Vertex w = READVERTEXREALPOSITION(shape, index);
  raster::drawCircle(target.destination, narrow(w.x), narrow(w.y), kMarkerRadius, colour);
}

}  // namespace kestrum
