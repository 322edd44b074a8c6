// Joining triangles into convex pieces, Hertel and Mehlhorn's way: a shared
// edge between two pieces is removed when the union stays convex, here also
// only while it keeps at most maxVertices strict corners. Removing an edge
// only widens the angles at its two ends, so an edge refused once stays
// refused and one pass over the edges suffices. Long edges go first: a long
// shared edge tends to join large pieces whose union is still convex; other
// orders (shortest first, shuffled) are there for the caller to try.
//
// A piece may keep corners of 180 degrees (where a join met a straight
// angle); they are not counted, and they are left out of the result.
//
// The pieces are faces of a half-edge structure over the triangles' edges:
// removing a shared edge links its neighbours around both ends in a few
// steps, whatever the pieces' sizes, and a union-find keeps each piece's
// corner count.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "pieces_work.h"

namespace kestrum::geometry {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr float kFloatMax = std::numeric_limits<float>::max();

uint32_t findRoot(std::vector<uint32_t>& parent, uint32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// Pairs each half-edge with the one running the other way along the same
// edge (kNone on the region's boundary). Half-edge 3t + i runs from corner
// i of triangle t to corner i + 1. Half-edges are bucketed by their lower
// vertex, each entry holding its higher vertex beside its number, and each
// bucket searched for the higher one. An edge borders at most two
// triangles, so whichever order a bucket is searched in pairs the same.
void twinsOf(std::vector<uint32_t>& twin, const std::vector<Triangle>& triangles, size_t vertexCount) {
  const uint32_t halves = static_cast<uint32_t>(triangles.size() * 3);
  thread_local std::vector<uint32_t> startKept, fillKept;
  thread_local std::vector<uint64_t> bucketKept;
  // Bound once: each use of a thread_local itself would look up the thread's copy.
  std::vector<uint32_t>& start = startKept;
  std::vector<uint64_t>& bucket = bucketKept;
  std::vector<uint32_t>& fill = fillKept;
  const AtScopeEnd release{[&] { releaseIfLarge(start, bucket, fill); }};
  start.assign(vertexCount + 1, 0);
  for (const Triangle& t : triangles)
    for (uint32_t i = 0; i < 3; ++i) ++start[std::min(t[i], t[i == 2 ? 0 : i + 1]) + 1];
  for (size_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
  bucket.resize(halves);
  fill.assign(start.begin(), start.end() - 1);
  for (uint32_t h = 0; h < halves; h += 3) {
    const Triangle& t = triangles[h / 3];
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t from = t[i], to = t[i == 2 ? 0 : i + 1];
      bucket[fill[std::min(from, to)]++] = (uint64_t{std::max(from, to)} << 32) | (h + i);
    }
  }
  twin.assign(halves, kNone);
  for (size_t v = 0; v < vertexCount; ++v) {
    const auto b = bucket.begin() + start[v], e = bucket.begin() + start[v + 1];
    const bool sorted = e - b > 16;
    if (sorted) std::sort(b, e);
    for (auto i = b; i != e; ++i) {
      const uint32_t hi = static_cast<uint32_t>(*i);
      if (twin[hi] != kNone) continue;
      // Sorted, the twin is next; unsorted, it is somewhere after.
      for (auto j = i + 1; j != e; ++j) {
        const uint32_t hj = static_cast<uint32_t>(*j);
        if ((*j >> 32) == (*i >> 32) && twin[hj] == kNone) {
          twin[hi] = hj;
          twin[hj] = hi;
          break;
        }
        if (sorted) break;
      }
    }
  }
}

// Sorts keys by their high 32 bits, keeping the order of equal ones: four
// byte passes, each skipped when all keys share that byte.
void sortByHighHalf(std::vector<uint64_t>& keys) {
  thread_local std::vector<uint64_t> scratchKept;
  // Bound once: each use of a thread_local itself would look up the thread's copy.
  std::vector<uint64_t>& scratch = scratchKept;
  const AtScopeEnd release{[&] { releaseIfLarge(scratch); }};
  const size_t n = keys.size();
  // Few keys: clearing and summing the byte counts would cost more than a
  // comparison sort (which gives the same order, the low half being the
  // keys' first order).
  if (n < 256) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  scratch.resize(n);
  uint32_t counts[4][256] = {};
  for (const uint64_t k : keys)
    for (int b = 0; b < 4; ++b) ++counts[b][(k >> (32 + 8 * b)) & 0xFF];
  uint64_t* from = keys.data();
  uint64_t* to = scratch.data();
  for (int b = 0; b < 4; ++b) {
    const int shift = 32 + 8 * b;
    if (counts[b][(from[0] >> shift) & 0xFF] == n) continue;
    uint32_t sum = 0;
    for (uint32_t& c : counts[b]) {
      const uint32_t here = c;
      c = sum;
      sum += here;
    }
    for (size_t i = 0; i < n; ++i) to[counts[b][(from[i] >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys.data()) std::copy(from, from + n, keys.data());
}

}  // namespace

void joinConvex(ConvexCycles& out, const RegionGraph& g, const std::vector<Triangle>& triangles, int32_t maxVertices,
                uint32_t order) {
  const auto& pt = g.vertices;
  const uint32_t count = static_cast<uint32_t>(triangles.size());
  const uint32_t halves = count * 3;
  // Half-edge 3t + i runs from corner i of triangle t to corner i + 1; its
  // ends never change, its neighbours along the piece do. A join reads and
  // links a half-edge's four fields together, so they sit together.
  struct Half {
    uint32_t origin, dest, next, prev;
  };
  // Working space kept from call to call (see pieces_work.h).
  thread_local std::vector<Half> halfKept;
  thread_local std::vector<uint32_t> twinKept, parentKept;
  thread_local std::vector<uint64_t> sharedKept;
  thread_local std::vector<int32_t> strictKept;
  thread_local std::vector<uint8_t> passedKept;
  thread_local std::vector<int8_t> cornerKept;
  // Bound once: each use of a thread_local itself would look up the thread's copy.
  std::vector<Half>& half = halfKept;
  std::vector<uint32_t>& twin = twinKept;
  std::vector<uint32_t>& parent = parentKept;
  std::vector<uint64_t>& shared = sharedKept;
  std::vector<int32_t>& strict = strictKept;
  std::vector<uint8_t>& passed = passedKept;
  std::vector<int8_t>& corner = cornerKept;
  const AtScopeEnd release{
      [&] { releaseIfLarge(half, twin, parent, shared, strict, passed, corner); }};
  half.resize(halves);
  for (uint32_t t = 0; t < count; ++t) {
    const Triangle& c = triangles[t];
    half[3 * t] = {c[0], c[1], 3 * t + 1, 3 * t + 2};
    half[3 * t + 1] = {c[1], c[2], 3 * t + 2, 3 * t};
    half[3 * t + 2] = {c[2], c[0], 3 * t, 3 * t + 1};
  }
  twinsOf(twin, triangles, pt.size());

  // Shared edges (each once, by its half-edge with the smaller number),
  // longest first: the squared length rounded to float, which keeps its
  // order up to near-ties, in the high bits of one sort key, the half-edge
  // in the low bits.
  shared.clear();
  shared.reserve(halves / 2);
  for (uint32_t h = 0; h < halves; ++h) {
    if (twin[h] == kNone || twin[h] < h) continue;
    const Point& a = pt[half[h].origin];
    const Point& b = pt[half[h].dest];
    // Beyond float's range every length counts as the largest (a double
    // out of a float's range must not be converted).
    const double d2 = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
    const float length2 = d2 < kFloatMax ? static_cast<float>(d2) : kFloatMax;
    uint32_t bits;
    std::memcpy(&bits, &length2, sizeof bits);
    shared.push_back((uint64_t{~bits} << 32) | h);
  }
  sortByHighHalf(shared);
  if (order == 1) std::reverse(shared.begin(), shared.end());
  if (order >= 2) {
    std::mt19937 shuffle(order);
    std::shuffle(shared.begin(), shared.end(), shuffle);
  }

  parent.resize(count);
  std::iota(parent.begin(), parent.end(), 0u);
  strict.assign(count, 3);  // by the union-find root
  // Half-edges removed by a join, and later those walked as a piece's
  // sides: either way not where a piece is to be read from.
  passed.assign(halves, 0);
  // The turn at the corner where each half-edge starts (from its piece's
  // previous half-edge into it): +1 in every triangle, which all turn
  // counter-clockwise. A join changes only the two corners at the ends of
  // the removed edge, so the turns are worked out there and kept, not
  // asked again of every piece's corners.
  corner.assign(halves, 1);
  const auto turn = [&](uint32_t p, uint32_t v, uint32_t q) { return orientOf(pt[p], pt[v], pt[q]); };
  for (const uint64_t key : shared) {
    const uint32_t h = static_cast<uint32_t>(key);  // a -> b in one piece
    const uint32_t k = twin[h];                      // b -> a in the other
    const uint32_t p1 = findRoot(parent, h / 3), p2 = findRoot(parent, k / 3);
    if (p1 == p2) continue;
    Half& hh = half[h];
    Half& kk = half[k];
    const uint32_t a = hh.origin, b = hh.dest;
    // Around a: x -> a in the first piece, then a -> y in the second;
    // around b: w -> b in the second, then b -> z in the first.
    const uint32_t x = half[hh.prev].origin, y = half[kk.next].dest;
    const uint32_t w = half[kk.prev].origin, z = half[hh.next].dest;
    // Going back the way it came would fold the piece onto itself.
    if (x == y || w == z) continue;
    const int atA = turn(x, a, y), atB = turn(w, b, z);
    if (atA < 0 || atB < 0) continue;
    // The corners x-a-b, b-a-y, a-b-z and w-b-a give way to x-a-y and w-b-z.
    const int32_t joined = strict[p1] + strict[p2] - (corner[h] > 0) - (corner[kk.next] > 0) -
                           (corner[hh.next] > 0) - (corner[k] > 0) + (atA > 0) + (atB > 0);
    if (joined > maxVertices) continue;
    half[hh.prev].next = kk.next;
    half[kk.next].prev = hh.prev;
    half[kk.prev].next = hh.next;
    half[hh.next].prev = kk.prev;
    corner[kk.next] = static_cast<int8_t>(atA);
    corner[hh.next] = static_cast<int8_t>(atB);
    passed[h] = passed[k] = 1;
    parent[p2] = p1;
    strict[p1] = joined;
  }

  // Each piece once, walked from its first half-edge still in place.
  out.corners.clear();
  out.start.assign(1, 0);
  for (uint32_t h = 0; h < halves; ++h) {
    if (passed[h]) continue;
    uint32_t at = h;
    do {
      passed[at] = 1;
      const Half& e = half[at];
      if (corner[at] > 0) out.corners.push_back(e.origin);
      at = e.next;
    } while (at != h);
    out.start.push_back(static_cast<uint32_t>(out.corners.size()));
  }
}

}  // namespace kestrum::geometry
