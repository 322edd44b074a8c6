// The broad phase shared by COLLIDINGPAIRS and OVERLAPPINGPAIRS: every pair
// of overlapping boxes (closed intervals on both axes, touching included)
// among boxes sorted by their smallest x, without comparing every pair.
//
// Sweep in strips: the boxes are dealt, in x order, into horizontal strips
// about two box heights high, each box into every strip it reaches. Within a
// strip, each box meets the boxes after it whose smallest x is at most its
// largest x (exactly the ones overlapping it in x) and keeps those
// overlapping it in y as well. A pair is kept only in the strip that holds
// the higher of the two boxes' tops, which both reach, so it is found once.
// The cost is the sort plus one comparison per pair that overlaps in x
// within a strip: about the pairs whose boxes overlap, rather than every
// pair sharing an x range as a plain sweep would compare. Boxes reaching
// over many strips (huge or unbounded ones) are kept out of the strips and
// compared with every box overlapping them in x instead.
//
// Boxes must have no NaN side (callers leave such shapes out); infinite
// sides are ordinary ordered values.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrum::detail {

// The boxes of the shapes taking part, sorted by smallest x, one array per
// field; "box i" below is position i in this order.
struct SortedBoxes {
  std::vector<double> minX, maxX, minY, maxY;
  std::vector<int32_t> shape;  // index into the caller's array
};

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
inline Strips stripsFor(const SortedBoxes& b) {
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

// The sweep's working memory, kept by its caller from call to call.
struct SweepScratch {
  std::vector<int32_t> first, last;           // the strips each box reaches
  std::vector<size_t> stripBegin, stripNext;  // strip k's entries: stripBegin[k] .. stripBegin[k + 1] - 1
  std::vector<uint32_t> entries;              // box numbers, strip after strip
  std::vector<double> minX, maxX, minY, maxY;  // one strip's boxes side by side
  std::vector<int32_t> top;                   // and the strips their tops lie in
  std::vector<uint32_t> partners;
};

// The strips' sweeps, for boxes that reach at most kMaxStripsPerBox strips.
template <class OnPair>
void sweepStrips(const SortedBoxes& b, SweepScratch& sc, const Strips& strips, OnPair& onPair) {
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
      for (size_t f = 0; f < found; ++f) onPair(entries[a], entries[partners[f]]);
    }
  }
}

// Pairs with at least one box that reaches over too many strips: each such
// box against every box overlapping it (pairs of two such boxes once).
template <class OnPair>
void sweepWide(const SortedBoxes& b, const SweepScratch& sc, OnPair& onPair) {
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
      onPair(a, c);
    }
  }
}

// Calls onPair(i, j) once for every pair of boxes i != j (positions in b)
// that overlap; the order of the two is not fixed. Throws std::bad_alloc
// when a vector cannot grow.
template <class OnPair>
void sweepBoxes(const SortedBoxes& b, SweepScratch& sc, OnPair&& onPair) {
  const size_t n = b.shape.size();
  const Strips strips = stripsFor(b);
  sc.first.resize(n), sc.last.resize(n);
  for (size_t i = 0; i < n; ++i) sc.first[i] = strips.of(b.minY[i]), sc.last[i] = strips.of(b.maxY[i]);
  sweepStrips(b, sc, strips, onPair);
  sweepWide(b, sc, onPair);
}

// Stable counting sort of from into to by key (values 0..count-1).
template <class Pair, class Key>
void countingSort(const std::vector<Pair>& from, std::vector<Pair>& to, int32_t count, std::vector<size_t>& next,
                  Key key) {
  next.assign(static_cast<size_t>(count) + 1, 0);
  to.resize(from.size());
  for (const Pair& p : from) ++next[static_cast<size_t>(key(p)) + 1];
  for (int32_t i = 0; i < count; ++i) next[static_cast<size_t>(i) + 1] += next[static_cast<size_t>(i)];
  for (const Pair& p : from) to[next[static_cast<size_t>(key(p))]++] = p;
}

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

inline void trim(SweepScratch& sc, size_t boxes) {
  trim(sc.first), trim(sc.last), trim(sc.stripBegin), trim(sc.stripNext), trim(sc.entries);
  // One strip's arrays end the call at the last strip's size; any strip
  // may hold up to every box.
  trim(sc.minX, boxes), trim(sc.maxX, boxes), trim(sc.minY, boxes), trim(sc.maxY, boxes);
  trim(sc.top, boxes), trim(sc.partners, boxes);
}

}  // namespace kestrum::detail
