// Topology repair of a simplification: chords that meet other segments, or
// paths that come to cross at a shared point, get their farthest point back
// until nothing meets.
//
// The segments in use sit in a uniform grid; a segment is compared with
// those listed in the cells it passes through. Work goes in rounds: round
// one checks every segment, each later round only the segments made by the
// previous round's splits. That is enough: two segments both left from an
// earlier round were compared when the newer of them was made, and neither
// has changed since. Within a round every wanting chord is only marked; all
// are split together at the end of the round, so the result does not depend
// on the order in which segments are checked (and equals that of a plain
// version checking every pair in each round).
//
// A point that occurs more than once in the outline (strokes touching there,
// or one stroke passing twice) is a shared point. Where two kept paths pass
// through one, their neighbours decide whether they cross there; the four
// segments of two crossing paths are all split.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "segment_grid.h"
#include "segment_relations.h"
#include "simplify_work.h"

namespace kestrum::geometry {
namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

enum PointRole : uint8_t {
  kInner = 0,
  kOpenEnd = 1,      // first or last point of an open chain: no path passes through it
  kClosedFirst = 2,  // first point of a closed chain: its path is last-but-one, it, second
  kClosedLast = 3,   // the closing repeat: stands for the chain's first point
};

class Repair {
 public:
  Repair(SimplifyWork& work, double tolerance)
      : w_(work), points_(work.points), tolerance_(tolerance), toleranceSquared_(tolerance * tolerance) {}

  size_t run();

 private:
  // A segment with its ends' positions and its bookkeeping in one record:
  // the segments a check meets lie anywhere in memory, and each costs one
  // fetch this way instead of five.
  struct Segment {
    Point pa, pb;         // the positions of its ends
    uint32_t a;           // index of its first point
    uint32_t b;           // index of its last point; a < b
    uint32_t seen = 0;    // the stamp of the last check that met it
    bool alive = true;    // not split yet
    bool marked = false;  // to be split at the end of this round
  };
  struct Path {
    uint32_t before, after;     // neighbour points along the chain
    uint32_t segIn, segOut;     // the segments ending and starting at the point
  };

  void setUp();
  uint32_t addSegment(uint32_t a, uint32_t b);
  void check(uint32_t s);
  void checkSharedPoint(uint32_t v, uint32_t m);
  void checkSharedEnds(const Segment& mine, const Segment& other);
  bool pathAt(uint32_t v, Path& path) const;
  void mark(uint32_t s);
  void split(uint32_t s, std::vector<uint32_t>& made);

  SimplifyWork& w_;
  const std::vector<Point>& points_;
  double tolerance_, toleranceSquared_;
  std::vector<uint8_t> role_;
  std::vector<uint32_t> next_, prev_;  // kept neighbours; closing repeat and first point link to each other
  std::vector<uint32_t> segAt_;        // the segment starting at a kept point
  std::vector<Segment> segs_;
  uint32_t stamp_ = 0;
  bool firstRound_ = true;
  uint32_t roundFirst_ = 0;  // segments from this id on are checked this round
  std::vector<uint32_t> toSplit_;
  SegmentGrid* grid_ = nullptr;
};

void Repair::setUp() {
  const size_t n = points_.size();
  role_.assign(n, kInner);
  next_.assign(n, kNone);
  prev_.assign(n, kNone);
  segAt_.assign(n, kNone);
  for (const Chain& c : w_.chains) {
    if (c.closed) {
      role_[c.first] = kClosedFirst;
      role_[c.last] = kClosedLast;
    } else {
      role_[c.first] = kOpenEnd;
      role_[c.last] = kOpenEnd;
    }
    uint32_t last = kNone;
    for (uint32_t i = c.first; i <= c.last; ++i) {
      if (!w_.kept[i]) continue;
      if (last != kNone) {
        next_[last] = i;
        prev_[i] = last;
      }
      last = i;
    }
    if (c.closed) {
      next_[c.last] = c.first;
      prev_[c.first] = c.last;
    }
  }
}

uint32_t Repair::addSegment(uint32_t a, uint32_t b) {
  const uint32_t id = static_cast<uint32_t>(segs_.size());
  segs_.push_back(Segment{points_[a], points_[b], a, b});
  segAt_[a] = id;
  grid_->insert(id, points_[a], points_[b]);
  return id;
}

void Repair::mark(uint32_t s) {
  Segment& seg = segs_[s];
  if (seg.b - seg.a < 2 || seg.marked) return;  // neighbours: nothing to split
  seg.marked = true;
  toSplit_.push_back(s);
}

// The path through kept point v (a closing repeat stands for its chain's
// first point); false for the ends of open chains and for degenerate paths
// whose neighbour is v itself.
bool Repair::pathAt(uint32_t v, Path& path) const {
  if (role_[v] == kOpenEnd) return false;
  if (role_[v] == kClosedFirst) {
    const uint32_t closing = prev_[v];
    path.before = prev_[closing];
    path.segIn = segAt_[path.before];
  } else {
    path.before = prev_[v];
    path.segIn = segAt_[path.before];
  }
  path.after = next_[v];
  path.segOut = segAt_[v];
  return !(points_[path.before] == points_[v]) && !(points_[path.after] == points_[v]);
}

// Kept points v and m at one place: when the paths through them cross
// there, all four of their segments are split.
void Repair::checkSharedPoint(uint32_t v, uint32_t m) {
  if (role_[v] == kClosedLast) v = next_[v];  // the chain's first point
  if (role_[m] == kClosedLast) m = next_[m];
  if (v == m) return;
  Path mine, other;
  if (!pathAt(v, mine) || !pathAt(m, other)) return;
  if (pathsCrossAtVertex(points_[v], points_[mine.before], points_[mine.after], points_[other.before],
                         points_[other.after])) {
    mark(mine.segIn);
    mark(mine.segOut);
    mark(other.segIn);
    mark(other.segOut);
  }
}

// Every kept point at one place ends a segment listed in that place's
// cell, so comparing the ends of the segments a check meets finds every
// shared point without a table of them.
void Repair::checkSharedEnds(const Segment& mine, const Segment& other) {
  if (mine.pa == other.pa) checkSharedPoint(mine.a, other.a);
  if (mine.pa == other.pb) checkSharedPoint(mine.a, other.b);
  if (mine.pb == other.pa) checkSharedPoint(mine.b, other.a);
  if (mine.pb == other.pb) checkSharedPoint(mine.b, other.b);
}

void Repair::check(uint32_t s) {
  const Segment seg = segs_[s];
  // The chords handed in fit already (both simplifying passes keep only
  // chords that do); the halves of a split chord need not, and are checked.
  if (!firstRound_ && seg.b - seg.a >= 2 && !chordFits(points_, seg.a, seg.b, tolerance_, toleranceSquared_)) mark(s);
  ++stamp_;
  const Point &a = seg.pa, &b = seg.pb;
  grid_->forEachNear(a, b, [&](uint32_t t) {
    // Two segments both checked this round meet once, when the newer one
    // is checked.
    if (t >= s && t >= roundFirst_) return;
    Segment& other = segs_[t];
    if (!other.alive || other.seen == stamp_) return;
    other.seen = stamp_;
    if (segmentsClash(a, b, other.pa, other.pb)) {
      mark(s);
      mark(t);
    }
    checkSharedEnds(seg, other);
  });
}

void Repair::split(uint32_t s, std::vector<uint32_t>& made) {
  const Segment seg = segs_[s];
  segs_[s].alive = false;
  const uint32_t f = farthestFromChord(points_, seg.a, seg.b);
  w_.kept[f] = 1;
  next_[seg.a] = f;
  prev_[f] = seg.a;
  next_[f] = seg.b;
  prev_[seg.b] = f;
  made.push_back(addSegment(seg.a, f));
  made.push_back(addSegment(f, seg.b));
}

size_t Repair::run() {
  setUp();
  double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
  size_t keptCount = 0;
  for (size_t i = 0; i < points_.size(); ++i) {
    if (!w_.kept[i]) continue;
    ++keptCount;
    minX = std::min(minX, points_[i].x);
    maxX = std::max(maxX, points_[i].x);
    minY = std::min(minY, points_[i].y);
    maxY = std::max(maxY, points_[i].y);
  }
  if (keptCount == 0) return 0;
  SegmentGrid grid(minX, minY, maxX, maxY, keptCount);
  grid_ = &grid;
  std::vector<uint32_t> dirty, made;
  for (uint32_t i = 0; i < points_.size(); ++i) {
    if (w_.kept[i] && next_[i] != kNone && role_[i] != kClosedLast) dirty.push_back(addSegment(i, next_[i]));
  }
  while (!dirty.empty()) {
    toSplit_.clear();
    for (uint32_t s : dirty) check(s);
    firstRound_ = false;
    made.clear();
    roundFirst_ = static_cast<uint32_t>(segs_.size());
    for (uint32_t s : toSplit_) split(s, made);
    dirty.swap(made);
  }
  grid_ = nullptr;
  size_t count = 0;
  for (const Chain& c : w_.chains) {
    for (uint32_t i = c.first; i <= c.last; ++i) count += w_.kept[i];
    if (c.closed) --count;
  }
  return count;
}

}  // namespace

size_t repairTopology(SimplifyWork& work, double tolerance) { return Repair(work, tolerance).run(); }

}  // namespace kestrum::geometry
