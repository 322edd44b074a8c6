/*
 * Runs a world of moving shapes held in parallel vectors: index i in shapes, kindOf, vx, vy, spin
 * and lit means the same shape. loadKinds must come first, since populate and crossAtCentre copy
 * from kinds; both append shapes and then size lit to match. Each step moves the shapes, finds the
 * overlapping pairs and recolours the vertices, and draw paints the colours that step left behind.
 */
#include "drift_world.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>

#include "kestrum/shape_file.h"

namespace drift {

namespace {

constexpr uint32_t kLitColour = 0xFFFFFFFF;

// A copy of a kind, vertex by vertex (a Polygon owns its array).
kestrum::Polygon copyOf(const kestrum::Polygon& kind) {
  kestrum::Polygon shape;
  kestrum::ADDVERTICES(shape, kind.vertices, kind.vertexCount, 1);
  return shape;
}

// With size 640, -21 becomes 659 and 661 becomes -19. Both land inside the band from -20 to 660,
// so a shape that has just wrapped is not sent straight back.
double wrap(double v, double size) {
  const double margin = 20;  // shapes leave one side wholly before coming back on the other
  if (v < -margin) return v + size + 2 * margin;
  if (v > size + margin) return v - size - 2 * margin;
  return v;
}

}  // namespace

bool loadKinds(const std::string& folder, World& world, std::string& error) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".poly") files.push_back(entry.path());
  }
  // A folder that cannot be opened gives an empty loop with ec set, so the check can wait until
  // here.
  if (ec) {
    error = folder + ": " + ec.message();
    return false;
  }
  // Directory order is unspecified; sorting fixes each kind's index, so the same files and seed
  // give the same kinds in turn.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    kestrum::Polygon kind;
    if (!kestrum::LOAD_POLYGON(file.string(), kind) || kind.vertexCount == 0) {
      error = file.string() + ": not a shape file with vertices";
      return false;
    }
    world.kinds.push_back(std::move(kind));
  }
  if (world.kinds.empty()) {
    error = folder + ": no .poly shape files";
    return false;
  }
  return true;
}

// world.kinds must not be empty, as the index is taken modulo its size. All random values come
// from one generator, so adding or reordering draws changes the world a seed gives.
void populate(World& world, int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < count; ++i) {
    const int kind = i % static_cast<int>(world.kinds.size());
    kestrum::Polygon shape = copyOf(world.kinds[static_cast<size_t>(kind)]);
    shape.x = u(rng) * world.width;
    shape.y = u(rng) * world.height;
    shape.angle = u(rng) * 2 * std::numbers::pi;
    shape.scale = 0.5 + 0.6 * u(rng);
    world.shapes.push_back(std::move(shape));
    world.kindOf.push_back(kind);
    const double heading = u(rng) * 2 * std::numbers::pi, speed = 0.3 + 1.2 * u(rng);
    world.vx.push_back(speed * std::cos(heading));
    world.vy.push_back(speed * std::sin(heading));
    world.spin.push_back((u(rng) - 0.5) * 0.06);
  }
  world.lit.assign(world.shapes.size(), 0);
}

void crossAtCentre(World& world) {
  for (int k = 0; k < 2; ++k) {
    kestrum::Polygon shape = copyOf(world.kinds[0]);
    shape.x = world.width / 2.0;
    shape.y = world.height / 2.0;
    shape.angle = k * std::numbers::pi / 2;
    world.shapes.push_back(std::move(shape));
    world.kindOf.push_back(0);
    world.vx.push_back(0), world.vy.push_back(0), world.spin.push_back(0);
  }
  world.lit.assign(world.shapes.size(), 0);
}

void step(World& world) {
  for (size_t i = 0; i < world.shapes.size(); ++i) {
    kestrum::Polygon& s = world.shapes[i];
    s.x = wrap(s.x + world.vx[i], world.width);
    s.y = wrap(s.y + world.vy[i], world.height);
    // The remainder keeps the angle between -pi and pi however long the shape spins.
    s.angle = std::remainder(s.angle + world.spin[i], 2 * std::numbers::pi);
  }
  kestrum::FINDOVERLAPPINGPAIRS(world.shapes.data(), static_cast<int32_t>(world.shapes.size()), world.pairs);
  std::fill(world.lit.begin(), world.lit.end(), 0);
  for (const kestrum::OverlapPair& p : world.pairs) {
    world.lit[static_cast<size_t>(p.first)] = 1;
    world.lit[static_cast<size_t>(p.second)] = 1;
  }
  // Unlit shapes are rewritten too, so one that has left its last pair gets its colours back. This
  // relies on a copy keeping its kind's vertices in the same order.
  for (size_t i = 0; i < world.shapes.size(); ++i) {
    kestrum::Polygon& s = world.shapes[i];
    const kestrum::Polygon& kind = world.kinds[static_cast<size_t>(world.kindOf[i])];
    for (int32_t k = 0; k < s.vertexCount; ++k) {
      s.vertices[k].colour = world.lit[i] ? kLitColour : kind.vertices[k].colour;
    }
  }
}

void draw(const World& world, raster::Image& picture) {
  std::fill(picture.pixels.begin(), picture.pixels.end(), 0xFF000000u);
  kestrum::RenderTarget target;
  target.destination = &picture;
  kestrum::RENDERLIST(target, world.shapes.data(), static_cast<int32_t>(world.shapes.size()));
}

}  // namespace drift
