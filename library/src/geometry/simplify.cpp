// SIMPLIFYOUTLINE: two simplifications of the whole outline, each repaired
// until nothing meets, and the one with fewer vertices kept.
//   1. The longest-reach pass, then the topology repair. A closed chain is
//      walked twice, from its first point and from its cut (the point
//      farthest from the first, where Douglas-Peucker cuts it too), and the
//      walk with fewer points is kept; the chain is turned to start there.
//   2. Douglas-Peucker, then the same repair: the reference the result must
//      never exceed. The repair only adds points, so Douglas-Peucker's count
//      before its repair bounds its count after; and Douglas-Peucker itself
//      only adds points, so it is run only until its count passes the first
//      result's, which then wins without Douglas-Peucker finished or repaired.
// Both keep every promise on their own (tolerance, ends, no new meetings),
// so whichever is smaller is returned whole. Both are worked out on the same
// points: turning a chain changes where Douglas-Peucker starts its walk, not
// where it cuts (see Chain).
#include <cstddef>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "simplify_work.h"
#include "kestrum/geometry.h"

namespace kestrum {
namespace {

using geometry::Chain;
using geometry::KeptFlags;
using geometry::SimplifyWork;

// The strokes as chains, repeated points merged. strokeChain[s] is the chain
// of stroke s, or -1 for a stroke without points.
void buildWork(const Outline& outline, SimplifyWork& work, std::vector<int64_t>& strokeChain) {
  size_t total = 0;
  for (const Stroke& s : outline.strokes) total += s.size() + 1;
  // Every point is written, and the end advances past those that differ
  // from the point before: no branch a point (repeats follow no pattern a
  // branch predictor could learn) and no check of the array's capacity.
  work.points.resize(total);
  Point* out = work.points.data();
  size_t end = 0;
  strokeChain.assign(outline.strokes.size(), -1);
  for (size_t si = 0; si < outline.strokes.size(); ++si) {
    const Stroke& s = outline.strokes[si];
    if (s.empty()) continue;
    Chain c;
    c.closed = s.size() >= 2 && s.front() == s.back();
    c.first = static_cast<uint32_t>(end);
    out[end++] = s.front();
    for (size_t i = 1; i < s.size(); ++i) {
      const Point p = s[i];
      out[end] = p;
      end += !(p == out[end - 1]);
    }
    if (c.closed && end - c.first == 1) out[end++] = s.front();
    c.last = static_cast<uint32_t>(end - 1);
    strokeChain[si] = static_cast<int64_t>(work.chains.size());
    work.chains.push_back(c);
  }
  work.points.resize(end);
}

size_t keptCount(const KeptFlags& kept, const Chain& c) {
  return geometry::countKept(kept.data() + c.first, size_t{c.last} - c.first + 1);
}

// The longest-reach pass over every chain. A closed chain whose walk from
// its cut keeps fewer points is turned in place to start there.
void longestReachAll(SimplifyWork& work, double tolerance, KeptFlags& kept) {
  kept.assign(work.points.size(), 0);
  std::vector<Point> turned;
  KeptFlags trial;
  std::vector<geometry::ReachStep> steps;
  for (Chain& c : work.chains) {
    const bool twice = c.closed && c.last - c.first >= 3;
    geometry::longestReach(work.points, c.first, c.last, tolerance, kept, twice ? &steps : nullptr);
    if (!twice) continue;
    geometry::longestReachTurned(work.points, c.first, c.last, c.cut, tolerance, steps, turned, trial);
    const size_t trialCount = geometry::countKept(trial.data(), trial.size());
    if (trialCount < keptCount(kept, c)) {
      std::copy(turned.begin(), turned.end(), work.points.begin() + c.first);
      std::copy(trial.begin(), trial.end(), kept.begin() + c.first);
      // The stroke's first point, now at distance (chain length - shift)
      // from the start.
      const uint32_t n = c.last - c.first, shift = c.cut - c.first;
      c.cut = c.first + (n - shift);
      c.turned = true;
    }
  }
}

// The kept points of chain c as a stroke. A turned chain that Douglas-Peucker
// simplified keeps the stroke's own first point (at its cut), and starts
// there again as the stroke did.
// Every point of a run is written and the end advances past the kept ones
// (no branch a point), so the stroke has one slot beyond its points while
// it is filled.
void writeStroke(const SimplifyWork& work, const KeptFlags& kept, const Chain& c, bool restoreStart, Stroke& s) {
  const size_t count = keptCount(kept, c);
  s.resize(count + 1);
  Point* out = s.data();
  size_t end = 0;
  const auto copyKept = [&](uint32_t from, uint32_t to) {  // points from .. to - 1
    for (uint32_t i = from; i < to; ++i) {
      out[end] = work.points[i];
      end += kept[i];
    }
  };
  if (!(restoreStart && c.turned)) {
    copyKept(c.first, c.last + 1);
  } else {
    // Closed: from the first point round to the chain's end, whose repeat
    // is the chain's start, then on from there back to the first point.
    copyKept(c.cut, c.last);
    copyKept(c.first, c.cut + 1);
  }
  s.pop_back();
}

}  // namespace

SimplifyOutcome SIMPLIFYOUTLINE(Outline& outline, double tolerance) {
  if (std::isnan(tolerance) || tolerance < 0.0) return SimplifyOutcome::badTolerance;
  // A coordinate less itself is 0 when finite and NaN otherwise, so a sum
  // of those is NaN exactly when some point is infinite or NaN. Both
  // coordinates at once, in the two lanes of an SSE2 register.
  typedef double Pair __attribute__((vector_size(16)));
  size_t total = 0;
  Pair bad = {0.0, 0.0};
  for (const Stroke& s : outline.strokes) {
    total += s.size() + 1;
    for (const Point& p : s) {
      Pair xy;
      std::memcpy(&xy, &p, sizeof xy);
      bad += xy - xy;
    }
  }
  if (bad[0] != 0.0 || bad[1] != 0.0) return SimplifyOutcome::badPoint;
  // Point indices are 32-bit, and the repair makes up to two segments a point.
  if (total >= (size_t{1} << 30)) return SimplifyOutcome::noMemory;
  try {
    SimplifyWork work;
    std::vector<int64_t> strokeChain;
    buildWork(outline, work, strokeChain);
    geometry::cutClosedChains(work);
    KeptFlags reach;
    longestReachAll(work, tolerance, reach);
    const size_t reachCount = geometry::repairTopology(work, reach, tolerance);
    KeptFlags dp;
    bool reachWins = reachCount < geometry::douglasPeucker(work, tolerance, dp, reachCount);
    if (!reachWins) reachWins = reachCount < geometry::repairTopology(work, dp, tolerance);
    const KeptFlags& best = reachWins ? reach : dp;

    std::vector<Stroke> strokes(outline.strokes.size());
    for (size_t si = 0; si < strokes.size(); ++si) {
      if (strokeChain[si] < 0) continue;
      writeStroke(work, best, work.chains[static_cast<size_t>(strokeChain[si])], !reachWins, strokes[si]);
    }
    outline.strokes.swap(strokes);
    return SimplifyOutcome::simplified;
  } catch (const std::bad_alloc&) {
    return SimplifyOutcome::noMemory;
  }
}

}  // namespace kestrum
