// Drawing a fixed scene with Kestrum and the raster core, next to SDL2's
// software renderer drawing the same scene on a surface of the same size.
//
// The scene (fixed seed, 640 x 480, everything at alpha 128):
//   - 500 polylines of 20 segments each, segment lengths 5 to 40 pixels,
//     one colour per polyline;
//   - 1,000 vertex markers (radius-4 circles) in one colour;
//   - 10,000 single pixels in one colour.
// All coordinates are whole pixels and everything lies on the canvas, so
// neither side has any rounding or clipping to disagree about.
//
// Ours: RENDERPOLY of 500 Polygons (identity placement), RENDERVERTICES of a
// 1,000-vertex shape, drawPixel 10,000 times, into a raster::Image.
// Peer: SDL_RenderDrawLines per polyline, SDL2_gfx circleRGBA per marker,
// SDL_RenderDrawPoints for the pixels, BLEND mode, flushed every scene.
//
// Before timing, both sides draw the scene once onto black and the results
// are compared layer by layer (see verify(): single pixels exactly, polylines
// nearly pixel for pixel, markers by shape, since SDL2_gfx draws a different
// radius-4 ring); a mismatch stops every benchmark here. The number of
// blends our scene performs is counted primitive by primitive on a scratch
// image (each primitive touches each of its pixels once), which gives the
// blended-pixels-per-second figure.
#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "kestrum/kestrum.h"
#include "raster/draw.h"
#include "raster/image.h"
#include "median_reporter.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPolylines = 500;
constexpr int kSegments = 20;
constexpr int kMarkers = 1000;
constexpr int kPixels = 10000;
constexpr int kMarkerRadius = 4;  // what RENDERVERTICES draws
constexpr uint32_t kBackground = 0xFF000000u;

struct Point {
  int x;
  int y;
};

struct Polyline {
  std::vector<Point> points;  // kSegments + 1 points
  uint32_t colour;
};

struct Scene {
  std::vector<Polyline> polylines;
  std::vector<Point> markers;
  uint32_t markerColour;
  std::vector<Point> pixels;
  uint32_t pixelColour;
};

// Alpha 128 and every channel at least 32, so one blend onto black always
// changes the pixel on both sides.
uint32_t randomColour(std::mt19937& rng) {
  std::uniform_int_distribution<uint32_t> channel(32, 255);
  const uint32_t r = channel(rng), g = channel(rng), b = channel(rng);
  return 0x80000000u | (r << 16) | (g << 8) | b;
}

Scene makeScene() {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> px(0, kWidth - 1), py(0, kHeight - 1);
  std::uniform_real_distribution<double> length(5.0, 40.0);
  std::uniform_real_distribution<double> turn(0.0, 6.283185307179586);
  Scene s;
  for (int i = 0; i < kPolylines; ++i) {
    Polyline p;
    p.colour = randomColour(rng);
    Point at{px(rng), py(rng)};
    p.points.push_back(at);
    while (static_cast<int>(p.points.size()) < kSegments + 1) {
      const double len = length(rng), dir = turn(rng);
      const Point next{at.x + static_cast<int>(std::lround(len * std::cos(dir))),
                       at.y + static_cast<int>(std::lround(len * std::sin(dir)))};
      const double dx = next.x - at.x, dy = next.y - at.y;
      const double actual = std::sqrt(dx * dx + dy * dy);
      if (next.x < 0 || next.y < 0 || next.x >= kWidth || next.y >= kHeight) continue;
      if (actual < 5.0 || actual > 40.0) continue;
      p.points.push_back(next);
      at = next;
    }
    s.polylines.push_back(std::move(p));
  }
  std::uniform_int_distribution<int> mx(kMarkerRadius, kWidth - 1 - kMarkerRadius);
  std::uniform_int_distribution<int> my(kMarkerRadius, kHeight - 1 - kMarkerRadius);
  for (int i = 0; i < kMarkers; ++i) s.markers.push_back({mx(rng), my(rng)});
  s.markerColour = randomColour(rng);
  for (int i = 0; i < kPixels; ++i) s.pixels.push_back({px(rng), py(rng)});
  s.pixelColour = randomColour(rng);
  return s;
}

const Scene& scene() {
  static const Scene s = makeScene();
  return s;
}

// ---- Our side -------------------------------------------------------------

struct OurShapes {
  std::vector<kestrum::Polygon> polygons;  // one per polyline, identity placement
  kestrum::Polygon markers;                // one vertex per marker
};

OurShapes makeOurShapes(const Scene& s) {
  OurShapes out;
  out.polygons.reserve(s.polylines.size());
  for (const Polyline& p : s.polylines) {
    std::vector<kestrum::Vertex> run;
    for (const Point& pt : p.points) run.emplace_back(pt.x, pt.y, p.colour, 0);
    kestrum::Polygon shape;  // origin 0, angle 0, scale 1
    kestrum::ADDVERTICES(shape, run.data(), static_cast<int32_t>(run.size()), 1);
    out.polygons.push_back(std::move(shape));
  }
  std::vector<kestrum::Vertex> run;
  for (const Point& pt : s.markers) run.emplace_back(pt.x, pt.y, s.markerColour, 0);
  kestrum::ADDVERTICES(out.markers, run.data(), static_cast<int32_t>(run.size()), 1);
  return out;
}

// Layers of the scene, drawn in this order; a mask of them picks what to draw.
enum Layers : unsigned { kLines = 1, kCircles = 2, kDots = 4, kAll = 7 };

void drawOurs(raster::Image& img, const OurShapes& shapes, const Scene& s, unsigned layers = kAll) {
  kestrum::RenderTarget target;
  target.destination = &img;
  if (layers & kLines) {
    for (const kestrum::Polygon& p : shapes.polygons) kestrum::RENDERPOLY(target, p);
  }
  if (layers & kCircles) kestrum::RENDERVERTICES(target, shapes.markers, s.markerColour);
  if (layers & kDots) {
    for (const Point& pt : s.pixels) {
      raster::drawPixel(&img, static_cast<float>(pt.x), static_cast<float>(pt.y), s.pixelColour);
    }
  }
}

// ---- SDL2's side ------------------------------------------------------------

struct Peer {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::vector<std::vector<SDL_Point>> polylines;
  std::vector<SDL_Point> pixels;

  Peer() = default;
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  ~Peer() {
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (surface != nullptr) SDL_FreeSurface(surface);
  }
};

// False (with SDL's message in error) when the surface or renderer cannot be made.
bool makePeer(Peer& peer, const Scene& s, std::string& error) {
  peer.surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  if (peer.surface == nullptr) {
    error = std::string("SDL_CreateRGBSurfaceWithFormat: ") + SDL_GetError();
    return false;
  }
  peer.renderer = SDL_CreateSoftwareRenderer(peer.surface);
  if (peer.renderer == nullptr) {
    error = std::string("SDL_CreateSoftwareRenderer: ") + SDL_GetError();
    return false;
  }
  for (const Polyline& p : s.polylines) {
    std::vector<SDL_Point> pts;
    for (const Point& pt : p.points) pts.push_back({pt.x, pt.y});
    peer.polylines.push_back(std::move(pts));
  }
  for (const Point& pt : s.pixels) peer.pixels.push_back({pt.x, pt.y});
  return true;
}

Uint8 chan(uint32_t c, int shift) { return static_cast<Uint8>((c >> shift) & 0xFFu); }

void drawPeer(Peer& peer, const Scene& s, unsigned layers = kAll) {
  SDL_Renderer* r = peer.renderer;
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  if (layers & kLines) {
    for (size_t i = 0; i < s.polylines.size(); ++i) {
      const uint32_t c = s.polylines[i].colour;
      SDL_SetRenderDrawColor(r, chan(c, 16), chan(c, 8), chan(c, 0), chan(c, 24));
      SDL_RenderDrawLines(r, peer.polylines[i].data(), static_cast<int>(peer.polylines[i].size()));
    }
  }
  if (layers & kCircles) {
    const uint32_t c = s.markerColour;
    for (const Point& pt : s.markers) {
      circleRGBA(r, static_cast<Sint16>(pt.x), static_cast<Sint16>(pt.y), kMarkerRadius, chan(c, 16), chan(c, 8),
                 chan(c, 0), chan(c, 24));
    }
  }
  if (layers & kDots) {
    const uint32_t c = s.pixelColour;
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, chan(c, 16), chan(c, 8), chan(c, 0), chan(c, 24));
    SDL_RenderDrawPoints(r, peer.pixels.data(), static_cast<int>(peer.pixels.size()));
  }
  SDL_RenderFlush(r);  // the software renderer batches; make it draw now
}

void clearPeer(Peer& peer) {
  SDL_FillRect(peer.surface, nullptr, kBackground);
}

// The surface's pixels as one row-major vector (the surface may pad its rows).
std::vector<uint32_t> peerPixels(const Peer& peer) {
  std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
  const auto* base = static_cast<const unsigned char*>(peer.surface->pixels);
  for (int y = 0; y < kHeight; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(base + static_cast<size_t>(y) * peer.surface->pitch);
    std::copy(row, row + kWidth, out.begin() + static_cast<ptrdiff_t>(y) * kWidth);
  }
  return out;
}

// ---- Checks and counts ------------------------------------------------------

std::vector<bool> changedMask(const std::vector<uint32_t>& pixels) {
  std::vector<bool> m(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) m[i] = (pixels[i] & 0x00FFFFFFu) != (kBackground & 0x00FFFFFFu);
  return m;
}

int64_t countSet(const std::vector<bool>& m) { return std::count(m.begin(), m.end(), true); }

int64_t countDiffering(const std::vector<bool>& a, const std::vector<bool>& b) {
  int64_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

raster::Image blankImage() {
  raster::Image img = raster::makeImage(kWidth, kHeight);
  std::fill(img.pixels.begin(), img.pixels.end(), kBackground);
  return img;
}

// Pixels changed inside [x0, x1] x [y0, y1] (clipped), put back to the
// background as they are counted.
int64_t takeChanged(raster::Image& img, int x0, int y0, int x1, int y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, kWidth - 1);
  y1 = std::min(y1, kHeight - 1);
  int64_t n = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      uint32_t& p = img.pixels[static_cast<size_t>(y) * kWidth + x];
      if (p != kBackground) {
        ++n;
        p = kBackground;
      }
    }
  }
  return n;
}

// Single pixels that land where an earlier one already did.
int64_t duplicatePixels(const Scene& s) {
  std::vector<bool> seen(static_cast<size_t>(kWidth) * kHeight, false);
  int64_t n = 0;
  for (const Point& p : s.pixels) {
    const size_t i = static_cast<size_t>(p.y) * kWidth + p.x;
    n += seen[i];
    seen[i] = true;
  }
  return n;
}

struct Verdict {
  bool ok = true;
  std::string error;
  int64_t blends = 0;          // blends our scene performs, primitive by primitive
  int64_t lineBlends = 0;
  int64_t circleBlends = 0;
  int64_t dotBlends = 0;
  int64_t oursDistinct = 0;    // distinct pixels our whole scene changes
  int64_t peerDistinct = 0;    // the same for SDL2
  int64_t lineMaskDiff = 0;    // pixels where the two polyline layers disagree
  int64_t oursMarkerPixels = 0;  // distinct pixels of the marker layer, ours
  int64_t peerMarkerPixels = 0;  // the same for SDL2_gfx
};

// Counts our blends primitive by primitive, following what RENDERPOLY,
// RENDERVERTICES and drawPixel are documented to draw, and checks that the
// Kestrum calls draw exactly that. Then draws the scene with both sides onto
// black and compares them class by class.
Verdict verify() {
  Verdict v;
  const Scene& s = scene();
  const OurShapes shapes = makeOurShapes(s);
  auto fail = [&](std::string why) {
    if (v.ok) v.error = std::move(why);
    v.ok = false;
  };

  // Per-primitive counts on a scratch image, and a replica of the whole
  // scene drawn by the same raster calls.
  raster::Image scratch = blankImage();
  raster::Image replica = blankImage();
  for (const Polyline& p : s.polylines) {
    const float fx0 = static_cast<float>(p.points[0].x), fy0 = static_cast<float>(p.points[0].y);
    raster::drawPixel(&scratch, fx0, fy0, p.colour);
    raster::drawPixel(&replica, fx0, fy0, p.colour);
    v.lineBlends += takeChanged(scratch, p.points[0].x, p.points[0].y, p.points[0].x, p.points[0].y);
    for (size_t i = 1; i < p.points.size(); ++i) {
      const Point a = p.points[i - 1], b = p.points[i];
      raster::drawLine(&scratch, static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                       static_cast<float>(b.y), p.colour);
      raster::drawLine(&replica, static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                       static_cast<float>(b.y), p.colour);
      const int64_t got = takeChanged(scratch, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                      std::max(a.y, b.y));
      const int64_t want = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) + 1;
      if (got != want) fail("a line drew " + std::to_string(got) + " pixels, expected " + std::to_string(want));
      v.lineBlends += got;
    }
  }
  for (const Point& m : s.markers) {
    const float fx = static_cast<float>(m.x), fy = static_cast<float>(m.y);
    raster::drawCircle(&scratch, fx, fy, kMarkerRadius, s.markerColour);
    raster::drawCircle(&replica, fx, fy, kMarkerRadius, s.markerColour);
    const int64_t got = takeChanged(scratch, m.x - kMarkerRadius, m.y - kMarkerRadius, m.x + kMarkerRadius,
                                    m.y + kMarkerRadius);
    if (got == 0) fail("a marker drew nothing");
    v.circleBlends += got;
  }
  for (const Point& d : s.pixels) {
    raster::drawPixel(&scratch, static_cast<float>(d.x), static_cast<float>(d.y), s.pixelColour);
    raster::drawPixel(&replica, static_cast<float>(d.x), static_cast<float>(d.y), s.pixelColour);
    v.dotBlends += takeChanged(scratch, d.x, d.y, d.x, d.y);
  }
  if (v.dotBlends != kPixels) fail("the single pixels blended " + std::to_string(v.dotBlends) + " times");
  v.blends = v.lineBlends + v.circleBlends + v.dotBlends;

  raster::Image ours = blankImage();
  drawOurs(ours, shapes, s);
  if (ours.pixels != replica.pixels) fail("the Kestrum calls do not draw what the raster calls draw");

  Peer peer;
  std::string error;
  if (!makePeer(peer, s, error)) {
    fail(error);
    return v;
  }
  clearPeer(peer);
  drawPeer(peer, s);
  const std::vector<bool> oursAll = changedMask(ours.pixels);
  const std::vector<bool> peerAll = changedMask(peerPixels(peer));
  v.oursDistinct = countSet(oursAll);
  v.peerDistinct = countSet(peerAll);

  // Layer by layer. Single pixels must cover exactly the same pixels on both
  // sides. The two line rasterisers may pick the other pixel where a line
  // passes exactly half-way between two, so polylines must agree on the
  // number of pixels covered and nearly everywhere on which. SDL2_gfx draws a
  // radius-4 circle as a different ring (20 pixels, flatter at the poles, one
  // of them blended twice) from ours (24 pixels), so markers are checked
  // for shape only: on each side every marker reaches its four axis points
  // (centre +-4), and every pixel drawn lies on the ring of some marker
  // (distance from its centre between 3 and 5).
  std::vector<bool> ring(static_cast<size_t>(kWidth) * kHeight, false);
  for (const Point& m : s.markers) {
    for (int dy = -5; dy <= 5; ++dy) {
      for (int dx = -5; dx <= 5; ++dx) {
        const int d2 = dx * dx + dy * dy, x = m.x + dx, y = m.y + dy;
        if (d2 >= 9 && d2 <= 25 && x >= 0 && y >= 0 && x < kWidth && y < kHeight) {
          ring[static_cast<size_t>(y) * kWidth + x] = true;
        }
      }
    }
  }
  struct Check {
    unsigned layers;
    const char* name;
  };
  for (const Check layer : {Check{kDots, "single pixels"}, Check{kCircles, "markers"}, Check{kLines, "polylines"}}) {
    raster::Image mine = blankImage();
    drawOurs(mine, shapes, s, layer.layers);
    clearPeer(peer);
    drawPeer(peer, s, layer.layers);
    const std::vector<bool> a = changedMask(mine.pixels);
    const std::vector<bool> b = changedMask(peerPixels(peer));
    const int64_t na = countSet(a), nb = countSet(b), diff = countDiffering(a, b);
    const std::string figures = std::string(layer.name) + ": ours cover " + std::to_string(na) + " pixels, SDL2 " +
                                std::to_string(nb) + ", " + std::to_string(diff) + " differ";
    if (layer.layers == kDots) {
      if (diff != 0 || na != static_cast<int64_t>(s.pixels.size()) - duplicatePixels(s)) fail(figures);
    } else if (layer.layers == kLines) {
      v.lineMaskDiff = diff;
      // Allow 2% of the covered pixels to sit one step over.
      if (std::llabs(na - nb) * 50 > na || diff * 50 > na) fail(figures);
    } else {
      v.oursMarkerPixels = na;
      v.peerMarkerPixels = nb;
      for (const std::vector<bool>* side : {&a, &b}) {
        for (size_t i = 0; i < side->size(); ++i) {
          if ((*side)[i] && !ring[i]) fail(figures + "; a pixel lies off every marker's ring");
        }
        for (const Point& m : s.markers) {
          const size_t c = static_cast<size_t>(m.y) * kWidth + m.x;
          if (!(*side)[c - 4] || !(*side)[c + 4] || !(*side)[c - 4 * kWidth] || !(*side)[c + 4 * kWidth]) {
            fail(figures + "; a marker misses an axis point");
          }
        }
      }
    }
  }
  return v;
}

const Verdict& verdict() {
  static const Verdict v = verify();
  return v;
}

// ---- Benchmarks ---------------------------------------------------------------

void BM_SceneKestrum(benchmark::State& state) {
  const Verdict& v = verdict();
  if (!v.ok) {
    state.SkipWithError(v.error.c_str());
    return;
  }
  const Scene& s = scene();
  const OurShapes shapes = makeOurShapes(s);
  raster::Image img = blankImage();
  for (auto _ : state) {
    drawOurs(img, shapes, s);
    benchmark::DoNotOptimize(img.pixels.data());
    benchmark::ClobberMemory();
  }
  // Once more onto black: the timed loop drew the whole scene each time.
  raster::Image check = blankImage();
  drawOurs(check, shapes, s);
  if (countSet(changedMask(check.pixels)) != v.oursDistinct) state.SkipWithError("our scene changed between runs");
  state.counters["blends/scene"] = static_cast<double>(v.blends);
  state.counters["px/scene"] = static_cast<double>(v.oursDistinct);
  state.counters["blended_px/s"] =
      benchmark::Counter(static_cast<double>(v.blends) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneKestrum)->Unit(benchmark::kMicrosecond);

void BM_SceneSdl2(benchmark::State& state) {
  const Verdict& v = verdict();
  if (!v.ok) {
    state.SkipWithError(v.error.c_str());
    return;
  }
  const Scene& s = scene();
  Peer peer;
  std::string error;
  if (!makePeer(peer, s, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  clearPeer(peer);
  for (auto _ : state) {
    drawPeer(peer, s);
    benchmark::DoNotOptimize(peer.surface->pixels);
    benchmark::ClobberMemory();
  }
  clearPeer(peer);
  drawPeer(peer, s);
  if (countSet(changedMask(peerPixels(peer))) != v.peerDistinct) state.SkipWithError("SDL2's scene changed between runs");
  state.counters["px/scene"] = static_cast<double>(v.peerDistinct);
}
BENCHMARK(BM_SceneSdl2)->Unit(benchmark::kMicrosecond);

// The scene's three layers on their own, to see where each side spends its time.
template <unsigned Layer>
void BM_LayerKestrum(benchmark::State& state) {
  const Verdict& v = verdict();
  if (!v.ok) {
    state.SkipWithError(v.error.c_str());
    return;
  }
  const Scene& s = scene();
  const OurShapes shapes = makeOurShapes(s);
  raster::Image img = blankImage();
  for (auto _ : state) {
    drawOurs(img, shapes, s, Layer);
    benchmark::DoNotOptimize(img.pixels.data());
    benchmark::ClobberMemory();
  }
  const int64_t blends = Layer == kLines ? v.lineBlends : Layer == kCircles ? v.circleBlends : v.dotBlends;
  state.counters["blended_px/s"] = benchmark::Counter(
      static_cast<double>(blends) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
template <unsigned Layer>
void BM_LayerSdl2(benchmark::State& state) {
  if (!verdict().ok) {
    state.SkipWithError(verdict().error.c_str());
    return;
  }
  const Scene& s = scene();
  Peer peer;
  std::string error;
  if (!makePeer(peer, s, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  clearPeer(peer);
  for (auto _ : state) {
    drawPeer(peer, s, Layer);
    benchmark::DoNotOptimize(peer.surface->pixels);
    benchmark::ClobberMemory();
  }
}
BENCHMARK_TEMPLATE(BM_LayerKestrum, kLines)->Name("BM_LayerKestrum/polylines")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_LayerSdl2, kLines)->Name("BM_LayerSdl2/polylines")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_LayerKestrum, kCircles)->Name("BM_LayerKestrum/markers")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_LayerSdl2, kCircles)->Name("BM_LayerSdl2/markers")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_LayerKestrum, kDots)->Name("BM_LayerKestrum/pixels")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_LayerSdl2, kDots)->Name("BM_LayerSdl2/pixels")->Unit(benchmark::kMicrosecond);

// Console output as usual, plus the CPU time per scene of each side kept for the
// ratios printed at the end (the median when repetitions are asked for).
class RatioReporter : public MedianReporter {
 public:
  explicit RatioReporter(OutputOptions options) : MedianReporter(options, TimeKind::cpu) {}


  void printRatios() const {
    std::printf("\nSDL2 CPU time / Kestrum CPU time (above 1: ours is faster)\n");
    const char* pairs[][3] = {{"scene", "BM_SceneKestrum", "BM_SceneSdl2"},
                              {"polylines", "BM_LayerKestrum/polylines", "BM_LayerSdl2/polylines"},
                              {"markers", "BM_LayerKestrum/markers", "BM_LayerSdl2/markers"},
                              {"pixels", "BM_LayerKestrum/pixels", "BM_LayerSdl2/pixels"}};
    for (const auto& p : pairs) {
      const double ours = timeOf(p[1]), peer = timeOf(p[2]);
      if (ours <= 0.0 || peer <= 0.0) continue;
      std::printf("  %-10s %8.3f  (Kestrum %.1f us, SDL2 %.1f us)\n", p[0], peer / ours, ours, peer);
    }
    const Verdict& v = verdict();
    if (v.ok) {
      std::printf("our blends per scene: %lld (polylines %lld, markers %lld, pixels %lld); distinct pixels: ours %lld, "
                  "SDL2 %lld; polyline pixels placed differently: %lld; marker pixels: ours %lld, SDL2_gfx %lld\n",
                  static_cast<long long>(v.blends), static_cast<long long>(v.lineBlends),
                  static_cast<long long>(v.circleBlends), static_cast<long long>(v.dotBlends),
                  static_cast<long long>(v.oursDistinct), static_cast<long long>(v.peerDistinct),
                  static_cast<long long>(v.lineMaskDiff), static_cast<long long>(v.oursMarkerPixels),
                  static_cast<long long>(v.peerMarkerPixels));
    }
  }

 private:
};

}  // namespace

int main(int argc, char** argv) {
  // The software renderer draws into a plain surface; no window or video
  // driver is involved. Keep SDL away from any display all the same.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Colour only on a terminal, as the library's own console output does.
  RatioReporter reporter(isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Color
                                                   : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
