// All colliding pairs of an array of shapes at once: the answer of the
// double loop over TESTCOLLISION, without testing every pair.
//
// 1. Every shape with vertices has its plumb lines refreshed (as the double
//    loop's first TESTCOLLISION would leave them), and the boxes are sorted
//    by their smallest x. The shapes are then placed in the world once, in
//    that order, into one buffer, so that shapes near each other are near
//    in memory too.
// 2. Sweep in strips: the boxes are dealt, in x order, into horizontal
//    strips about two box heights high, each box into every strip it
//    reaches. Within a strip, each box
//    meets the boxes after it whose smallest x is at most its largest x
//    (exactly the ones overlapping it in x) and keeps those overlapping it
//    in y as well. A pair is kept only in the strip that holds the higher of
//    the two boxes' tops, which both reach, so it is found once. The cost is
//    the sort plus one comparison per pair that overlaps in x within a strip:
//    about the pairs whose boxes overlap, rather than every pair sharing an
//    x range as a plain sweep would compare. Boxes reaching over many strips
//    (huge or unbounded ones) are kept out of the strips and compared with
//    every box overlapping them in x instead.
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

#include "collision_internal.h"
#include "kestrum/kestrum.h"

namespace kestrum {
namespace {

bool hasVertices(const Polygon& shape) { return shape.vertexCount > 0 && shape.vertices != nullptr; }

bool hasNaNSide(const Polygon& s) {
  return std::isnan(s.plumbMinX) || std::isnan(s.plumbMaxX) || std::isnan(s.plumbMinY) || std::isnan(s.plumbMaxY);
}

// The boxes of the shapes taking part, sorted by smallest x, one array per
// field; "box i" below is position i in this order.
struct SortedBoxes {
  std::vector<double> minX, maxX, minY, maxY;
  std::vector<int32_t> shape;  // index into the caller's array
};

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

// Horizontal strips of height `height` from `bottom`: strip k holds the y
// from bottom + k * height; the first and the last take everything beyond.
struct Strips {
  double bottom = 0;
  double height = 1;
  int32_t count = 1;
  int32_t of(double y) const {
    if (!(y > bottom)) return 0;  // below, and minus infinity
    const double k = (y - bottom) / height;
    return k >= count - 1 ? count - 1 : static_cast<int32_t>(k);  // above, infinity
  }
};

// A box reaching over more strips than this is compared outside them.
constexpr int32_t kMaxStripsPerBox = 16;

// Strips about two average box heights high over the boxes' y range (finite
// values only), at most one per box; one strip when there is no range.
Strips stripsFor(const SortedBoxes& b) {
  Strips strips;
  double low = INFINITY, high = -INFINITY, heights = 0;
  size_t finite = 0;
  for (size_t i = 0; i < b.minY.size(); ++i) {
    if (!std::isfinite(b.minY[i]) || !std::isfinite(b.maxY[i])) continue;
    low = std::min(low, b.minY[i]);
    high = std::max(high, b.maxY[i]);
    heights += b.maxY[i] - b.minY[i];
    ++finite;
  }
  const double range = high - low;
  const double height = 2 * heights / static_cast<double>(finite);
  if (finite == 0 || !(range > 0) || !std::isfinite(range) || !(height > 0) || !std::isfinite(height)) return strips;
  const double count = std::min(std::ceil(range / height), static_cast<double>(b.minY.size()));
  strips.bottom = low;
  strips.count = count < 1 ? 1 : static_cast<int32_t>(count);
  strips.height = range / strips.count;
  return strips;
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
  std::vector<int32_t> first, last;           // the strips each box reaches
  std::vector<size_t> stripBegin, stripNext;  // strip k's entries: stripBegin[k] .. stripBegin[k + 1] - 1
  std::vector<uint32_t> entries;              // box numbers, strip after strip
  std::vector<double> minX, maxX, minY, maxY;  // one strip's boxes side by side
  std::vector<int32_t> top;                   // and the strips their tops lie in
  std::vector<uint32_t> partners;
  std::vector<CollisionPair> unordered, bySecond;
  std::vector<size_t> counts;
};

// The strips' sweeps, for boxes that reach at most kMaxStripsPerBox strips.
void sweepStrips(Polygon* shapes, Scratch& sc, const Strips& strips, std::vector<CollisionPair>& pairs) {
  const SortedBoxes& b = sc.boxes;
  const std::vector<int32_t>& first = sc.first;
  const std::vector<int32_t>& last = sc.last;
  const size_t n = b.minX.size();
  // Each strip's entries (box numbers), in x order.
  std::vector<size_t>& begin = sc.stripBegin;
  begin.assign(static_cast<size_t>(strips.count) + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    if (last[i] - first[i] >= kMaxStripsPerBox) continue;
    for (int32_t k = first[i]; k <= last[i]; ++k) ++begin[static_cast<size_t>(k) + 1];
  }
  for (int32_t k = 0; k < strips.count; ++k) begin[static_cast<size_t>(k) + 1] += begin[static_cast<size_t>(k)];
  sc.entries.resize(begin.back());
  sc.stripNext.assign(begin.begin(), begin.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    if (last[i] - first[i] >= kMaxStripsPerBox) continue;
    for (int32_t k = first[i]; k <= last[i]; ++k) {
      sc.entries[sc.stripNext[static_cast<size_t>(k)]++] = static_cast<uint32_t>(i);
    }
  }

  for (int32_t k = 0; k < strips.count; ++k) {
    const size_t from = begin[static_cast<size_t>(k)], m = begin[static_cast<size_t>(k) + 1] - from;
    sc.minX.resize(m), sc.maxX.resize(m), sc.minY.resize(m), sc.maxY.resize(m), sc.top.resize(m);
    sc.partners.resize(m);
    double* minX = sc.minX.data();
    double* maxX = sc.maxX.data();
    double* minY = sc.minY.data();
    double* maxY = sc.maxY.data();
    int32_t* top = sc.top.data();
    uint32_t* partners = sc.partners.data();
    const uint32_t* entries = sc.entries.data() + from;
    for (size_t e = 0; e < m; ++e) {
      const uint32_t i = entries[e];
      minX[e] = b.minX[i], maxX[e] = b.maxX[i], minY[e] = b.minY[i], maxY[e] = b.maxY[i], top[e] = first[i];
    }
    for (size_t a = 0; a < m; ++a) {
      const double right = maxX[a], low = minY[a], high = maxY[a];
      const int32_t topA = top[a];
      // Overlapping in y, and this strip holds the higher top: listed
      // without a branch per box (as good as random, so often mispredicted).
      size_t found = 0;
      for (size_t c = a + 1; c < m && minX[c] <= right; ++c) {
        partners[found] = static_cast<uint32_t>(c);
        found += (minY[c] <= high) & (low <= maxY[c]) & (std::max(topA, top[c]) == k);
      }
      for (size_t f = 0; f < found; ++f) testPair(shapes, b, sc.world, entries[a], entries[partners[f]], pairs);
    }
  }
}

// Pairs with at least one box that reaches over too many strips: each such
// box against every box overlapping it (pairs of two such boxes once).
void sweepWide(Polygon* shapes, const Scratch& sc, std::vector<CollisionPair>& pairs) {
  const SortedBoxes& b = sc.boxes;
  const WorldBuffer& world = sc.world;
  const std::vector<int32_t>& first = sc.first;
  const std::vector<int32_t>& last = sc.last;
  const size_t n = b.minX.size();
  auto wide = [&](size_t i) { return last[i] - first[i] >= kMaxStripsPerBox; };
  for (size_t a = 0; a < n; ++a) {
    if (!wide(a)) continue;
    // Boxes starting at or left of this one's right side, in x order.
    const auto end = static_cast<size_t>(std::upper_bound(b.minX.begin(), b.minX.end(), b.maxX[a]) - b.minX.begin());
    for (size_t c = 0; c < end; ++c) {
      if (c == a || (wide(c) && c < a)) continue;
      if (b.maxX[c] < b.minX[a] || b.minY[c] > b.maxY[a] || b.minY[a] > b.maxY[c]) continue;
      testPair(shapes, b, world, a, c, pairs);
    }
  }
}

// Stable counting sort of from into to by key (values 0..count-1).
template <class Key>
void countingSort(const std::vector<CollisionPair>& from, std::vector<CollisionPair>& to, int32_t count,
                  std::vector<size_t>& next, Key key) {
  next.assign(static_cast<size_t>(count) + 1, 0);
  to.resize(from.size());
  for (const CollisionPair& p : from) ++next[static_cast<size_t>(key(p)) + 1];
  for (int32_t i = 0; i < count; ++i) next[static_cast<size_t>(i) + 1] += next[static_cast<size_t>(i)];
  for (const CollisionPair& p : from) to[next[static_cast<size_t>(key(p))]++] = p;
}

thread_local Scratch tScratch;

// Gives back a vector's memory when it holds far more than this call used,
// as after one call with many more shapes or pairs than the usual ones.
template <class T>
void trim(std::vector<T>& v, size_t used) {
  constexpr size_t kAlwaysKept = 4096;
  if (v.capacity() > 2 * used + kAlwaysKept) std::vector<T>().swap(v);
}

template <class T>
void trim(std::vector<T>& v) {
  trim(v, v.size());
}

void trim(Scratch& sc) {
  trim(sc.keys);
  trim(sc.boxes.minX), trim(sc.boxes.maxX), trim(sc.boxes.minY), trim(sc.boxes.maxY), trim(sc.boxes.shape);
  trim(sc.world.start), trim(sc.world.xs), trim(sc.world.ys), trim(sc.world.bounds);
  trim(sc.first), trim(sc.last), trim(sc.stripBegin), trim(sc.stripNext), trim(sc.entries);
  // One strip's arrays end the call at the last strip's size; any strip
  // may hold up to every box.
  const size_t boxes = sc.boxes.shape.size();
  trim(sc.minX, boxes), trim(sc.maxX, boxes), trim(sc.minY, boxes), trim(sc.maxY, boxes);
  trim(sc.top, boxes), trim(sc.partners, boxes);
  trim(sc.unordered), trim(sc.bySecond), trim(sc.counts);
}

// Steps 1 (after the refresh) to 4; throws std::bad_alloc when a vector
// cannot grow.
void findPairs(Polygon* shapes, int32_t count, std::vector<CollisionPair>& pairs) {
  Scratch& sc = tScratch;
  sortBoxes(shapes, count, sc.keys, sc.boxes);
  placeAll(shapes, sc.boxes, sc.world);
  const size_t n = sc.boxes.shape.size();
  const Strips strips = stripsFor(sc.boxes);
  sc.first.resize(n), sc.last.resize(n);
  for (size_t i = 0; i < n; ++i) sc.first[i] = strips.of(sc.boxes.minY[i]), sc.last[i] = strips.of(sc.boxes.maxY[i]);
  std::vector<CollisionPair>& found = sc.unordered;
  found.clear();
  sweepStrips(shapes, sc, strips, found);
  sweepWide(shapes, sc, found);
  // In order of first, then second: by second, then (stably) by first.
  countingSort(found, sc.bySecond, count, sc.counts, [](const CollisionPair& p) { return p.second; });
  countingSort(sc.bySecond, pairs, count, sc.counts, [](const CollisionPair& p) { return p.first; });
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
