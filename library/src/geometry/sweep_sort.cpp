// Points in sweep order (by y, then by x) without comparison sorting: each
// y becomes an unsigned key whose order is the order of the doubles, the
// keys' high halves are sorted a byte at a time (bytes that are the same for
// every key, such as the exponent bytes of coordinates in one range, cost
// nothing), and only runs that agree there are then ordered by comparison.
// For ten thousand points this is several times quicker than std::sort with
// a comparison of points.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "pieces_work.h"

namespace kestrum::geometry {
namespace {

// Below this many points a comparison sort is quicker than the byte passes.
constexpr size_t kRadixFrom = 192;

// An unsigned key in the order of the finite doubles; -0 and +0 are one key,
// as they are one coordinate.
uint64_t orderKey(double d) {
  const uint64_t bits = std::bit_cast<uint64_t>(d + 0.0);
  return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

}  // namespace

void sortInSweepOrder(std::vector<SweepKey>& items, std::vector<SweepKey>& scratch, const Point* points) {
  const size_t n = items.size();
  for (SweepKey& it : items) it.key = orderKey(points[it.index].y);
  if (n < kRadixFrom) {
    std::sort(items.begin(), items.end(), [points](const SweepKey& a, const SweepKey& b) {
      return a.key < b.key || (a.key == b.key && points[a.index].x < points[b.index].x);
    });
    return;
  }
  // Byte passes over the high half of the keys only: the sign, the
  // exponent and the top 20 bits of the mantissa. Heights that agree there
  // (equal, or within about a millionth of each other) are few except in
  // rows, and are then put in order by the whole key and by x, as equal
  // heights were anyway.
  std::array<std::array<uint32_t, 256>, 4> counts{};
  for (const SweepKey& it : items)
    for (int b = 0; b < 4; ++b) ++counts[b][(it.key >> (32 + 8 * b)) & 0xFF];
  scratch.resize(n);
  SweepKey* from = items.data();
  SweepKey* to = scratch.data();
  for (int b = 0; b < 4; ++b) {
    std::array<uint32_t, 256>& c = counts[b];
    const int shift = 32 + 8 * b;
    // A byte that every key shares leaves the order as it is.
    if (c[(from[0].key >> shift) & 0xFF] == n) continue;
    uint32_t sum = 0;
    for (uint32_t& k : c) {
      const uint32_t here = k;
      k = sum;
      sum += here;
    }
    for (size_t i = 0; i < n; ++i) to[c[(from[i].key >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != items.data()) std::copy(from, from + n, items.data());
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && (items[j].key >> 32) == (items[i].key >> 32)) ++j;
    if (j - i > 1)
      std::sort(items.begin() + i, items.begin() + j, [points](const SweepKey& a, const SweepKey& b) {
        return a.key < b.key || (a.key == b.key && points[a.index].x < points[b.index].x);
      });
    i = j;
  }
}

}  // namespace kestrum::geometry
