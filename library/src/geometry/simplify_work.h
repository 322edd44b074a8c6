// The simplifier's working form of an outline, shared by its passes: all
// points in one array, each stroke a chain of consecutive points. Which
// points a simplification keeps is a flag per point, in an array of its own,
// so that two simplifications of the same points can be held side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "kestrum/geometry.h"

namespace kestrum::geometry {

// One stroke's points: points[first .. last]. A closed chain's last point
// repeats its first (the two are one vertex); a chain never holds two equal
// points in a row, except the two of a closed chain of one point.
struct Chain {
  uint32_t first = 0;   // index of the first point
  uint32_t last = 0;    // index of the last point (inclusive)
  bool closed = false;  // last point equals first
  // A closed chain of at least three points: the second point, besides its
  // first, where Douglas-Peucker cuts it open. Set by cutClosedChains to the
  // point farthest from the first (the first of equals); the longest-reach
  // pass starts its second walk there.
  uint32_t cut = 0;
  // The longest-reach pass turned the chain to start at its cut; cut then
  // holds where the stroke's own first point went, so that Douglas-Peucker
  // still cuts the chain at the same two points.
  bool turned = false;
};

struct SimplifyWork {
  std::vector<Point> points;  // every chain's points, chain after chain
  std::vector<Chain> chains;  // in stroke order
};

// Per point, 1 where a simplification keeps it.
using KeptFlags = std::vector<uint8_t>;

// How many of flags[0 .. n - 1] are set (each 0 or 1). A plain loop over a
// size_t count, which the compiler turns into wide additions; a 32-bit index
// running to an inclusive end kept it to one byte at a time.
inline size_t countKept(const uint8_t* flags, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) count += flags[i];
  return count;
}

// Sets every closed chain's cut (see Chain).
void cutClosedChains(SimplifyWork& work);

// Whether p lies within tolerance of segment [a, b]: by the squared distance
// in doubles (toleranceSquared) for a positive tolerance, exactly (on the
// segment) for tolerance 0.
bool withinTolerance(const Point& p, const Point& a, const Point& b, double tolerance, double toleranceSquared);

// The squared distance from p to segment [a, b], in doubles.
double squaredDistanceToSegment(const Point& p, const Point& a, const Point& b);

// Whether the chord from points[i] to points[k] (i < k) may stand for the
// points between: every one within tolerance of it, and its ends apart
// unless they are neighbours (no chord shrinks to a point).
bool chordFits(const std::vector<Point>& points, uint32_t i, uint32_t k, double tolerance, double toleranceSquared);

// The point between i and k (i + 1 < k) farthest from the chord, the first
// of equals: where a chord that does not fit, or meets another, is split.
uint32_t farthestFromChord(const std::vector<Point>& points, uint32_t i, uint32_t k);

// Among points[begin .. end - 1] (begin < end), the one farthest from
// points[from] by squared distance in doubles, the first of equals.
uint32_t farthestFromPoint(const std::vector<Point>& points, uint32_t from, uint32_t begin, uint32_t end);

// Where the chord from points[i] to points[k] (i < k) must be split: 0 when
// it fits (chordFits), otherwise its farthest point (farthestFromChord),
// found in one pass over the points between for a positive tolerance.
uint32_t splitPointIfWanting(const std::vector<Point>& points, uint32_t i, uint32_t k, double tolerance,
                             double toleranceSquared);

// Adds kept points until no segment of the simplified chains meets another
// (segmentsClash) and no two paths through a shared point cross there
// (pathsCrossAtVertex), and every segment's chord fits (the chords it is
// given must fit already; those it makes are checked): in rounds, each
// splitting, at its farthest point, every chord found wanting in that round.
// Segments between neighbouring points cannot be split and are left as they
// are. Gives the count of kept points, closing repeats not counted. Throws
// std::bad_alloc.
size_t repairTopology(const SimplifyWork& work, KeptFlags& kept, double tolerance);

// Whether each chain is alone: monotone (see monotoneChain) and with a box,
// over all its points, that meets no other chain's box. No simplification of
// a chain alone can meet itself or another chain, so the repair passes over
// it. The boxes are compared by a sweep with a bounded amount of work; where
// that bound is reached, chains are reported as not alone.
std::vector<uint8_t> chainsAlone(const SimplifyWork& work);

// Whether an open chain's points run strictly one way in x, or strictly one
// way in y, or one way in both x and y (each step never backwards in either,
// as a traced staircase runs between two turns). Any points taken from such a
// chain in order make a path whose segments meet only the next and the
// previous one, and those only at their shared ends.
bool monotoneChain(const std::vector<Point>& points, const Chain& chain);

// Douglas-Peucker on every chain, marking the points it keeps (kept is
// sized and cleared here): ends kept, a closed chain split at its first
// point and its cut, and every chord that does not fit (chordFits) split
// at its farthest point. Gives the count of kept points, closing repeats not
// counted. It only ever adds points, so it stops as soon as that count
// passes enough and gives the count so far: a lower bound for the full one.
size_t douglasPeucker(const SimplifyWork& work, double tolerance, KeptFlags& kept,
                      size_t enough = std::numeric_limits<size_t>::max());

// What the longest-reach pass did from a point it stepped from, in
// chain-relative indices: where the step went and the farthest point it
// read (the chain's last when it read to the end).
struct ReachStep {
  static constexpr uint32_t kNone = 0xffffffffu;
  uint32_t next = kNone;  // kNone: no step started at this point
  uint32_t looked = kNone;
};

// The longest-reach pass on one chain, points[first .. last]: from each kept
// point, the farthest later point whose chord fits among those a cone of
// directions proposes, and on from there. Marks what it keeps in kept, and
// its steps in steps (chain-relative) when given.
void longestReach(const std::vector<Point>& points, uint32_t first, uint32_t last, double tolerance,
                  KeptFlags& kept, std::vector<ReachStep>* steps = nullptr);

// The same pass on closed chain points[first .. last] started at its point
// cut: the chain turned to start there goes to turned (its closing repeat
// included) and the walk's kept flags to kept, both indexed from the cut.
// Walks from different starts soon step on the same points and go on
// alike, so every step of the first walk (steps) that read only points this
// walk has before its end is taken over instead of worked out again.
void longestReachTurned(const std::vector<Point>& points, uint32_t first, uint32_t last, uint32_t cut,
                        double tolerance, const std::vector<ReachStep>& steps, std::vector<Point>& turned,
                        std::vector<uint8_t>& kept);

}  // namespace kestrum::geometry
