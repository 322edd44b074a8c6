// SIMPLIFYOUTLINE: two simplifications of the whole outline, each repaired
// until nothing meets, and the one with fewer vertices kept (the second
// repair is skipped when it cannot change which).
//   1. Douglas-Peucker, then the topology repair: the reference the result
//      must never exceed.
//   2. The longest-reach pass, then the same repair. A closed chain is
//      walked twice, from its first point and from the point Douglas-Peucker
//      cut it at (the farthest from the first), and the walk with fewer
//      points is kept; the chain is turned to start there.
// Both keep every promise on their own (tolerance, ends, no new meetings),
// so whichever is smaller is returned whole.
#include <cstddef>
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "simplify_work.h"
#include "kestrum/geometry.h"

namespace kestrum {
namespace {

using geometry::Chain;
using geometry::SimplifyWork;

// The strokes as chains, repeated points merged. strokeChain[s] is the chain
// of stroke s, or -1 for a stroke without points.
void buildWork(const Outline& outline, SimplifyWork& work, std::vector<int64_t>& strokeChain) {
  size_t total = 0;
  for (const Stroke& s : outline.strokes) total += s.size() + 1;
  work.points.reserve(total);
  strokeChain.assign(outline.strokes.size(), -1);
  for (size_t si = 0; si < outline.strokes.size(); ++si) {
    const Stroke& s = outline.strokes[si];
    if (s.empty()) continue;
    Chain c;
    c.closed = s.size() >= 2 && s.front() == s.back();
    c.first = static_cast<uint32_t>(work.points.size());
    for (const Point& p : s) {
      if (work.points.size() > c.first && work.points.back() == p) continue;
      work.points.push_back(p);
    }
    if (c.closed && work.points.size() - c.first == 1) work.points.push_back(s.front());
    c.last = static_cast<uint32_t>(work.points.size() - 1);
    strokeChain[si] = static_cast<int64_t>(work.chains.size());
    work.chains.push_back(c);
  }
}

size_t keptCount(const SimplifyWork& work, const Chain& c) {
  size_t n = 0;
  for (uint32_t i = c.first; i <= c.last; ++i) n += work.kept[i];
  return n;
}

// Kept vertices of all chains, a closed chain's closing repeat not counted
// (as repairTopology counts them).
size_t keptVertices(const SimplifyWork& work) {
  size_t n = 0;
  for (const Chain& c : work.chains) n += keptCount(work, c) - (c.closed ? 1 : 0);
  return n;
}

// The longest-reach candidate: a copy of the work whose closed chains start
// where the shorter walk started.
void longestReachWork(const SimplifyWork& plain, double tolerance, SimplifyWork& out) {
  out.chains = plain.chains;
  out.points = plain.points;  // turned below where the other start wins
  out.kept.assign(plain.points.size(), 0);
  std::vector<Point> turned;
  std::vector<uint8_t> trial;
  std::vector<geometry::ReachStep> steps;
  for (const Chain& c : plain.chains) {
    const bool twice = c.closed && c.last - c.first >= 3;
    geometry::longestReach(out.points, c.first, c.last, tolerance, out.kept, twice ? &steps : nullptr);
    if (!twice) continue;
    // The second start: where Douglas-Peucker cut the chain.
    geometry::longestReachTurned(plain.points, c.first, c.last, c.cut, tolerance, steps, turned, trial);
    size_t trialCount = 0;
    for (uint8_t k : trial) trialCount += k;
    if (trialCount < keptCount(out, c)) {
      std::copy(turned.begin(), turned.end(), out.points.begin() + c.first);
      std::copy(trial.begin(), trial.end(), out.kept.begin() + c.first);
    }
  }
}

}  // namespace

SimplifyOutcome SIMPLIFYOUTLINE(Outline& outline, double tolerance) {
  if (std::isnan(tolerance) || tolerance < 0.0) return SimplifyOutcome::badTolerance;
  size_t total = 0;
  for (const Stroke& s : outline.strokes) {
    total += s.size() + 1;
    for (const Point& p : s) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return SimplifyOutcome::badPoint;
    }
  }
  // Point indices are 32-bit, and the repair makes up to two segments a point.
  if (total >= (size_t{1} << 30)) return SimplifyOutcome::noMemory;
  try {
    SimplifyWork dp;
    std::vector<int64_t> strokeChain;
    buildWork(outline, dp, strokeChain);
    geometry::douglasPeucker(dp, tolerance);
    SimplifyWork reach;
    longestReachWork(dp, tolerance, reach);
    // The repair only adds points, so Douglas-Peucker's count before its
    // repair bounds its count after: when the repaired longest-reach
    // candidate is already below it, Douglas-Peucker's repair (as costly as
    // the other) cannot change the choice and is skipped.
    const size_t reachCount = geometry::repairTopology(reach, tolerance);
    bool reachWins = reachCount < keptVertices(dp);
    if (!reachWins) reachWins = reachCount < geometry::repairTopology(dp, tolerance);
    const SimplifyWork& best = reachWins ? reach : dp;

    std::vector<Stroke> strokes(outline.strokes.size());
    for (size_t si = 0; si < strokes.size(); ++si) {
      if (strokeChain[si] < 0) continue;
      const Chain& c = best.chains[static_cast<size_t>(strokeChain[si])];
      Stroke& s = strokes[si];
      s.reserve(keptCount(best, c));
      for (uint32_t i = c.first; i <= c.last; ++i) {
        if (best.kept[i]) s.push_back(best.points[i]);
      }
    }
    outline.strokes.swap(strokes);
    return SimplifyOutcome::simplified;
  } catch (const std::bad_alloc&) {
    return SimplifyOutcome::noMemory;
  }
}

}  // namespace kestrum
