// All overlapping pairs of an array of shapes at once: the answer of the
// double loop over SHAPESOVERLAP, without testing every pair.
//
// 1. Every shape with vertices is placed in the world once, into one
//    buffer, with exactly SHAPESOVERLAP's arithmetic, and its box measured.
//    Shapes with a NaN or infinite coordinate overlap nothing and are left
//    out.
// 2. The boxes, sorted by smallest x, go through the strip sweep of
//    box_sweep.h, which names every pair of overlapping boxes once; two
//    shapes whose boxes do not overlap share no point.
// 3. Each such pair is decided by SHAPESOVERLAP's own test on the placed
//    coordinates, so the answer is its answer.
// 4. The pairs, smaller index first, are put in order of first, then
//    second: two counting sorts, by second and then (stably) by first.
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "collision/box_sweep.h"
#include "collision/vertex_in_shape.h"
#include "kestrum/kestrum.h"
#include "collision/shape_overlap.h"

namespace kestrum {
namespace {

struct Scratch {
  std::vector<size_t> start;                // where each shape's ring begins in xs, ys
  std::vector<double> xs, ys;               // every shape's ring (detail::placeRing's layout)
  std::vector<detail::PlacedShape> placed;  // per shape of the caller's array
  std::vector<std::pair<double, int32_t>> keys;
  detail::SortedBoxes boxes;
  detail::SweepScratch sweep;
  std::vector<OverlapPair> unordered, bySecond;
  std::vector<size_t> counts;
};

thread_local Scratch tScratch;

void placeAll(const Polygon* shapes, int32_t count, Scratch& sc) {
  sc.start.resize(static_cast<size_t>(count));
  size_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    sc.start[static_cast<size_t>(i)] = total;
    if (shapes[i].vertexCount > 0 && shapes[i].vertices != nullptr) total += static_cast<size_t>(shapes[i].vertexCount) + 4;
  }
  sc.xs.resize(total), sc.ys.resize(total);
  sc.placed.assign(static_cast<size_t>(count), detail::PlacedShape());
  for (int32_t i = 0; i < count; ++i) {
    const Polygon& shape = shapes[i];
    if (shape.vertexCount <= 0 || shape.vertices == nullptr) continue;
    const size_t at = sc.start[static_cast<size_t>(i)];
    double* xs = sc.xs.data() + at;
    double* ys = sc.ys.data() + at;
    const bool tame = detail::placeRing(shape, detail::placementOf(shape), xs, ys);
    detail::PlacedShape& p = sc.placed[static_cast<size_t>(i)];
    p = {xs + 1, ys + 1, shape.vertices, shape.vertexCount};  // the ring keeps vertex k at k + 1
    detail::measure(p, tame);  // a tame ring is finite
  }
}

void sortBoxes(int32_t count, Scratch& sc) {
  sc.keys.clear();
  for (int32_t i = 0; i < count; ++i) {
    if (sc.placed[static_cast<size_t>(i)].finite) sc.keys.push_back({sc.placed[static_cast<size_t>(i)].minX, i});
  }
  std::sort(sc.keys.begin(), sc.keys.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
  detail::SortedBoxes& b = sc.boxes;
  const size_t n = sc.keys.size();
  b.minX.resize(n), b.maxX.resize(n), b.minY.resize(n), b.maxY.resize(n), b.shape.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const detail::PlacedShape& s = sc.placed[static_cast<size_t>(sc.keys[i].second)];
    b.minX[i] = s.minX, b.maxX[i] = s.maxX, b.minY[i] = s.minY, b.maxY[i] = s.maxY;
    b.shape[i] = sc.keys[i].second;
  }
}

void trim(Scratch& sc) {
  using detail::trim;
  trim(sc.start), trim(sc.xs), trim(sc.ys), trim(sc.placed), trim(sc.keys);
  trim(sc.boxes.minX), trim(sc.boxes.maxX), trim(sc.boxes.minY), trim(sc.boxes.maxY), trim(sc.boxes.shape);
  trim(sc.sweep, sc.boxes.shape.size());
  trim(sc.unordered), trim(sc.bySecond), trim(sc.counts);
}

// Steps 1 to 4; throws std::bad_alloc when a vector cannot grow.
void findPairs(const Polygon* shapes, int32_t count, std::vector<OverlapPair>& pairs) {
  Scratch& sc = tScratch;
  placeAll(shapes, count, sc);
  sortBoxes(count, sc);
  std::vector<OverlapPair>& found = sc.unordered;
  found.clear();
  detail::sweepBoxes(sc.boxes, sc.sweep, [&](size_t i, size_t j) {
    const int32_t a = sc.boxes.shape[i], b = sc.boxes.shape[j];
    if (detail::placedShapesOverlap(sc.placed[static_cast<size_t>(a)], sc.placed[static_cast<size_t>(b)])) {
      found.push_back({std::min(a, b), std::max(a, b)});
    }
  });
  detail::countingSort(found, sc.bySecond, count, sc.counts, [](const OverlapPair& p) { return p.second; });
  detail::countingSort(sc.bySecond, pairs, count, sc.counts, [](const OverlapPair& p) { return p.first; });
  trim(sc);
}

}  // namespace

bool FINDOVERLAPPINGPAIRS(const Polygon* shapes, int32_t count, std::vector<OverlapPair>& pairs) {
  pairs.clear();
  if (count < 2 || shapes == nullptr) return true;
  try {
    findPairs(shapes, count, pairs);
  } catch (const std::bad_alloc&) {
    pairs.clear();
    return false;
  }
  return true;
}

std::vector<OverlapPair> OVERLAPPINGPAIRS(const Polygon* shapes, int32_t count) {
  std::vector<OverlapPair> pairs;
  FINDOVERLAPPINGPAIRS(shapes, count, pairs);
  return pairs;
}

}  // namespace kestrum
