// All colliding pairs of an array of shapes at once: the answer of the
// double loop over TESTCOLLISION, without testing every pair.
//
// 1. Every shape with vertices has its plumb lines refreshed (as the double
//    loop's first TESTCOLLISION would leave them), and the boxes are sorted
//    by their smallest x. The shapes are then placed in the world once, in
//    that order, into one buffer, so that shapes near each other are near
//    in memory too.
// 2. The pairs of overlapping boxes come from the strip sweep of
//    box_sweep.h.
// 3. Each box-overlapping pair is tested both ways (TESTCOLLISION is one-
//    sided) on the coordinates of step 1, through the same loop TESTCOLLISION
//    runs, so the answer is its answer bit for bit.
// 4. The pairs are put in order of first, then second: two counting sorts,
//    by second and then (keeping that order) by first.
//
// Boxes with a NaN side never overlap anything under TESTCOLLISION's
// interval test (every comparison with NaN is false), so those shapes are
// left out of the sweep; infinite sides are ordinary ordered values and
// sort and compare as the interval test compares them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "collision/box_sweep.h"
#include "collision/vertex_in_shape.h"
#include "kestrum/kestrum.h"

namespace kestrum {
namespace {

using detail::SortedBoxes;

using detail::hasVertices;

bool hasNaNSide(const Polygon& s) {
  return std::isnan(s.plumbMinX) || std::isnan(s.plumbMaxX) || std::isnan(s.plumbMinY) || std::isnan(s.plumbMaxY);
}

void sortBoxes(const Polygon* shapes, int32_t count, std::vector<std::pair<double, int32_t>>& keys, SortedBoxes& b) {
  keys.clear();
  for (int32_t i = 0; i < count; ++i) {
    if (hasVertices(shapes[i]) && !hasNaNSide(shapes[i])) keys.push_back({shapes[i].plumbMinX, i});
  }
  std::sort(keys.begin(), keys.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
  const size_t n = keys.size();
  b.minX.resize(n), b.maxX.resize(n), b.minY.resize(n), b.maxY.resize(n), b.shape.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Polygon& s = shapes[keys[i].second];
    b.minX[i] = s.plumbMinX, b.maxX[i] = s.plumbMaxX, b.minY[i] = s.plumbMinY, b.maxY[i] = s.plumbMaxY;
    b.shape[i] = keys[i].second;
  }
}

// The world coordinates of the sorted shapes, end to end, each in the ring
// layout (see detail::placeRing): box i's shape occupies xs[start[i]] ..
// xs[start[i] + vertexCount + 3], likewise ys. Not placed (placed false)
// when memory ran short.
struct WorldBuffer {
  std::vector<size_t> start;
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<detail::RingBounds> bounds;  // per box, from its shape's fresh plumb lines
  bool placed = false;
};

void placeAll(const Polygon* shapes, const SortedBoxes& b, WorldBuffer& world) {
  const size_t n = b.shape.size();
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) total += static_cast<size_t>(shapes[b.shape[i]].vertexCount) + 4;
  world.placed = false;
  try {
    world.start.resize(n), world.bounds.resize(n), world.xs.resize(total), world.ys.resize(total);
  } catch (const std::bad_alloc&) {
    world = WorldBuffer();  // the pairs come the slow way
    return;
  }
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    const Polygon& shape = shapes[b.shape[i]];
    world.start[i] = at;
    const bool tame = detail::placeRing(shape, detail::placementOf(shape), world.xs.data() + at, world.ys.data() + at);
    world.bounds[i] = detail::boundsOf(shape, tame);
    at += static_cast<size_t>(shape.vertexCount) + 4;
  }
  world.placed = true;
}

// TESTCOLLISION of the shapes of boxes a and b (overlapping boxes, fresh
// plumb lines); without the buffer, TESTCOLLISION itself.
int32_t collides(Polygon* shapes, const SortedBoxes& b, const WorldBuffer& world, size_t first, size_t second) {
  if (!world.placed) return TESTCOLLISION(shapes[b.shape[first]], shapes[b.shape[second]]);
  const size_t f = world.start[first], s = world.start[second];
  return detail::anyPointInside(world.xs.data() + f, world.ys.data() + f, shapes[b.shape[first]].vertexCount,
                                world.bounds[first], world.xs.data() + s + 1, world.ys.data() + s + 1,
                                shapes[b.shape[second]].vertexCount);
}

// Tests the shapes of two overlapping boxes both ways and keeps what
// collides.
void testPair(Polygon* shapes, const SortedBoxes& b, const WorldBuffer& world, size_t i, size_t j,
              std::vector<CollisionPair>& pairs) {
  if (collides(shapes, b, world, i, j)) pairs.push_back({b.shape[i], b.shape[j]});
  if (collides(shapes, b, world, j, i)) pairs.push_back({b.shape[j], b.shape[i]});
}

// Everything a call needs besides its answer, kept per thread from call to
// call: a game asks every frame for about as many shapes as before, and
// fresh memory each time would cost more than the work (every new page is
// a fault). What a call leaves unused beyond twice its own needs is given
// back (see trim); the rest goes when the thread ends.
struct Scratch {
  std::vector<std::pair<double, int32_t>> keys;
  SortedBoxes boxes;
  WorldBuffer world;
  detail::SweepScratch sweep;
  std::vector<CollisionPair> unordered, bySecond;
  std::vector<size_t> counts;
};

thread_local Scratch tScratch;

void trim(Scratch& sc) {
  using detail::trim;
  trim(sc.keys);
  trim(sc.boxes.minX), trim(sc.boxes.maxX), trim(sc.boxes.minY), trim(sc.boxes.maxY), trim(sc.boxes.shape);
  trim(sc.world.start), trim(sc.world.xs), trim(sc.world.ys), trim(sc.world.bounds);
  trim(sc.sweep, sc.boxes.shape.size());
  trim(sc.unordered), trim(sc.bySecond), trim(sc.counts);
}

// Steps 1 (after the refresh) to 4; throws std::bad_alloc when a vector
// cannot grow.
void findPairs(Polygon* shapes, int32_t count, std::vector<CollisionPair>& pairs) {
  Scratch& sc = tScratch;
  sortBoxes(shapes, count, sc.keys, sc.boxes);
  placeAll(shapes, sc.boxes, sc.world);
  std::vector<CollisionPair>& found = sc.unordered;
  found.clear();
  detail::sweepBoxes(sc.boxes, sc.sweep, [&](size_t i, size_t j) { testPair(shapes, sc.boxes, sc.world, i, j, found); });
  // In order of first, then second: by second, then (stably) by first.
  detail::countingSort(found, sc.bySecond, count, sc.counts, [](const CollisionPair& p) { return p.second; });
  detail::countingSort(sc.bySecond, pairs, count, sc.counts, [](const CollisionPair& p) { return p.first; });
  trim(sc);
}

}  // namespace

bool FINDCOLLIDINGPAIRS(Polygon* shapes, int32_t count, std::vector<CollisionPair>& pairs) {
  pairs.clear();
  // With fewer than two shapes the double loop tests nothing, and so
  // touches no plumb lines.
  if (count < 2 || shapes == nullptr) return true;
  for (int32_t i = 0; i < count; ++i) UPDATEPLUMBLINES(shapes[i]);
  try {
    findPairs(shapes, count, pairs);
  } catch (const std::bad_alloc&) {
    pairs.clear();
    return false;
  }
  return true;
}

std::vector<CollisionPair> COLLIDINGPAIRS(Polygon* shapes, int32_t count) {
  std::vector<CollisionPair> pairs;
  FINDCOLLIDINGPAIRS(shapes, count, pairs);
  return pairs;
}

}  // namespace kestrum
