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
//
// Chains alone (chainsAlone: monotone, their box meeting no other chain's)
// cannot come to meet anything, and stay out of the grid and the checks.
#include <cstddef>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "exact_predicates.h"
#include "segment_grid.h"
#include "segment_relations.h"
#include "simplify_work.h"

namespace kestrum::geometry {
namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// The most cells a kept grid may have: an outline of about a quarter of a
// million kept points.
constexpr size_t kKeptCells = size_t{1} << 18;

// The side of point p seen from segment [a, b], worked out in doubles as
// (b.x - a.x)(p.y - a.y) - (b.y - a.y)(p.x - a.x), is off from the exact
// value by at most 4.03 eps (|b.x - a.x| + |b.y - a.y|) R, where R bounds
// |p.x - a.x| and |p.y - a.y| and eps = 2^-53: three roundings in each
// product and one in the difference. Every point of the chains repaired
// lies in their box, so R is the box's larger side; sideBound_ is that
// side times 1e-15 (about 9 eps, twice the bound, which leaves room for the
// roundings in working the bound out). kSideFloor stands for the bound where
// products fall below the normal range and relative errors no longer hold.
constexpr double kSideFloor = 1e-290;

enum PointRole : uint8_t {
  kInner = 0,
  kOpenEnd = 1,      // first or last point of an open chain: no path passes through it
  kClosedFirst = 2,  // first point of a closed chain: its path is last-but-one, it, second
  kClosedLast = 3,   // the closing repeat: stands for the chain's first point
};

class Repair {
 public:
  Repair(const SimplifyWork& work, KeptFlags& kept, double tolerance)
      : w_(work), kept_(kept), points_(work.points), tolerance_(tolerance), toleranceSquared_(tolerance * tolerance) {}

  size_t run();

 private:
  // A kept point. The repair's bookkeeping lives in one record per kept
  // point, not in arrays over all points: a simplification keeps a small
  // part of them, and arrays over all would cost more to clear than the
  // repair costs on an outline with nothing to repair.
  struct Node {
    uint32_t point;          // its index in points_
    uint32_t prev, next;     // kept neighbours; a closed chain's closing repeat and first point link to each other
    uint32_t segOut;         // the segment starting here, kNone for none
    PointRole role;
  };
  // A segment with its ends' positions and its bookkeeping in one record:
  // the segments a check meets lie anywhere in memory, and each costs one
  // fetch this way instead of five.
  struct Segment {
    Point pa, pb;         // the positions of its ends
    uint32_t a;           // index of its first point
    uint32_t b;           // index of its last point; a < b
    bool marked = false;  // to be split at the end of this round
  };
  // The nodes at a segment's ends, apart from Segment: needed only when
  // something is found, not for every pair looked at.
  struct SegmentNodes {
    uint32_t a, b;
  };
  struct Path {
    uint32_t before, after;  // neighbour nodes along the chain
    uint32_t segIn, segOut;  // the segments ending and starting at the node
  };

  void setUp(const std::vector<uint8_t>& alone);
  uint32_t addSegment(uint32_t na, uint32_t nb, bool listed = true);
  void check(uint32_t s);
  void checkSharedPoint(uint32_t v, uint32_t m);
  void checkSharedEnds(uint32_t s, const Segment& mine, uint32_t t, const Segment& other);
  bool pathAt(uint32_t v, Path& path) const;
  void mark(uint32_t s);
  void split(uint32_t s, std::vector<uint32_t>& made);
  const Point& at(uint32_t node) const { return points_[nodes_[node].point]; }

  const SimplifyWork& w_;
  KeptFlags& kept_;
  const std::vector<Point>& points_;
  double tolerance_, toleranceSquared_;
  double sideBound_ = 0.0;  // see kSideFloor
  std::vector<Node> nodes_;  // chain after chain, in point order; those the repair adds after them
  size_t closedChains_ = 0;
  // The first nodes of the chains to repair (not alone), and of the next.
  std::vector<std::pair<uint32_t, uint32_t>> toRepair_;
  std::vector<Segment> segs_;
  std::vector<SegmentNodes> segNodes_;
  // Per segment, the last check that met it (its stamp), or kNone once it
  // is split: the one thing read for every listing a check walks past,
  // so kept apart in a small array rather than in the segment records.
  std::vector<uint32_t> seen_;
  uint32_t stamp_ = 0;
  bool firstRound_ = true;
  std::vector<uint32_t> toSplit_;
  SegmentGrid* grid_ = nullptr;
};

void Repair::setUp(const std::vector<uint8_t>& alone) {
  const std::vector<uint8_t>& kept = kept_;
  const size_t keptCount = countKept(kept.data(), kept.size());
  // The kept points' indices, gathered without a branch per point (which
  // of them are kept follows no pattern a branch predictor could learn):
  // every index is written, and the slot advances past the kept ones.
  std::vector<uint32_t> keptPoints(keptCount + 1);
  size_t k = 0;
  const uint32_t n = static_cast<uint32_t>(points_.size());
  for (uint32_t i = 0; i < n; ++i) {
    keptPoints[k] = i;
    k += kept[i];
  }
  nodes_.reserve(keptCount + keptCount / 4 + 16);
  nodes_.resize(keptCount);
  size_t j = 0;
  for (size_t ci = 0; ci < w_.chains.size(); ++ci) {
    const Chain& c = w_.chains[ci];
    // A chain's ends are kept, so its nodes run from the one at c.first to
    // the one at c.last.
    const uint32_t firstNode = static_cast<uint32_t>(j);
    while (j < keptCount && keptPoints[j] <= c.last) {
      const uint32_t id = static_cast<uint32_t>(j);
      nodes_[j] = Node{keptPoints[j], id == firstNode ? kNone : id - 1, id + 1, kNone, kInner};
      ++j;
    }
    const uint32_t lastNode = static_cast<uint32_t>(j - 1);
    nodes_[lastNode].next = kNone;
    if (!alone[ci]) toRepair_.push_back({firstNode, lastNode + 1});
    if (c.closed) {
      ++closedChains_;
      nodes_[firstNode].role = kClosedFirst;
      nodes_[lastNode].role = kClosedLast;
      nodes_[lastNode].next = firstNode;
      nodes_[firstNode].prev = lastNode;
    } else {
      nodes_[firstNode].role = kOpenEnd;
      nodes_[lastNode].role = kOpenEnd;
    }
  }
}

// A new segment, listed in the grid unless listed is false (the first
// round lists each segment as it checks it).
uint32_t Repair::addSegment(uint32_t na, uint32_t nb, bool listed) {
  const uint32_t id = static_cast<uint32_t>(segs_.size());
  const uint32_t a = nodes_[na].point, b = nodes_[nb].point;
  segs_.push_back(Segment{points_[a], points_[b], a, b});
  segNodes_.push_back(SegmentNodes{na, nb});
  seen_.push_back(0);
  nodes_[na].segOut = id;
  if (listed) grid_->insert(id, points_[a], points_[b]);
  return id;
}

void Repair::mark(uint32_t s) {
  Segment& seg = segs_[s];
  if (seg.b - seg.a < 2 || seg.marked) return;  // neighbours: nothing to split
  seg.marked = true;
  toSplit_.push_back(s);
}

// The path through node v (a closing repeat stands for its chain's first
// point); false for the ends of open chains and for degenerate paths whose
// neighbour is at v itself.
bool Repair::pathAt(uint32_t v, Path& path) const {
  const Node& node = nodes_[v];
  if (node.role == kOpenEnd) return false;
  if (node.role == kClosedFirst) {
    const uint32_t closing = node.prev;
    path.before = nodes_[closing].prev;
  } else {
    path.before = node.prev;
  }
  path.segIn = nodes_[path.before].segOut;
  path.after = node.next;
  path.segOut = node.segOut;
  const Point& p = points_[node.point];
  return !(at(path.before) == p) && !(at(path.after) == p);
}

// Nodes v and m at one place: when the paths through them cross there, all
// four of their segments are split.
void Repair::checkSharedPoint(uint32_t v, uint32_t m) {
  if (nodes_[v].role == kClosedLast) v = nodes_[v].next;  // the chain's first point
  if (nodes_[m].role == kClosedLast) m = nodes_[m].next;
  if (v == m) return;
  Path mine, other;
  if (!pathAt(v, mine) || !pathAt(m, other)) return;
  if (pathsCrossAtVertex(at(v), at(mine.before), at(mine.after), at(other.before), at(other.after))) {
    mark(mine.segIn);
    mark(mine.segOut);
    mark(other.segIn);
    mark(other.segOut);
  }
}

// Every kept point at one place ends a segment listed in that place's
// cell, so comparing the ends of the segments a check meets finds every
// shared point without a table of them.
void Repair::checkSharedEnds(uint32_t s, const Segment& mine, uint32_t t, const Segment& other) {
  const bool aa = mine.pa == other.pa, ab = mine.pa == other.pb, ba = mine.pb == other.pa, bb = mine.pb == other.pb;
  if (!(aa || ab || ba || bb)) return;
  const SegmentNodes m = segNodes_[s], o = segNodes_[t];
  if (aa) checkSharedPoint(m.a, o.a);
  if (ab) checkSharedPoint(m.a, o.b);
  if (ba) checkSharedPoint(m.b, o.a);
  if (bb) checkSharedPoint(m.b, o.b);
}

void Repair::check(uint32_t s) {
  const Segment seg = segs_[s];
  // The chords handed in fit already (both simplifying passes keep only
  // chords that do); the halves of a split chord need not, and are checked.
  if (!firstRound_ && seg.b - seg.a >= 2 && !chordFits(points_, seg.a, seg.b, tolerance_, toleranceSquared_)) mark(s);
  ++stamp_;
  const Point &a = seg.pa, &b = seg.pb;
  const double loX = std::min(a.x, b.x), hiX = std::max(a.x, b.x);
  const double loY = std::min(a.y, b.y), hiY = std::max(a.y, b.y);
  const double ux = b.x - a.x, uy = b.y - a.y;
  const double bound = sideBound_ * (std::fabs(ux) + std::fabs(uy)) + kSideFloor;
  // Every segment checked in a round is newer than those of earlier
  // rounds, and two checked in the same round meet once, when the newer
  // one is checked: so each check looks only at older segments.
  const auto visit = [&](uint32_t t) {
    if (seen_[t] == stamp_ || seen_[t] == kNone) return;
    seen_[t] = stamp_;
    const Segment& other = segs_[t];
    // Apart in x or in y: no meeting and no shared end.
    if (std::max(other.pa.x, other.pb.x) < loX || std::min(other.pa.x, other.pb.x) > hiX ||
        std::max(other.pa.y, other.pb.y) < loY || std::min(other.pa.y, other.pb.y) > hiY)
      return;
    // Most nearby segments lie wholly on one side of the other's line (as
    // neighbouring strokes running side by side do): they neither meet nor
    // share an end. That is settled first by the sides of the other's ends
    // as seen from this segment, and of this segment's ends as seen from
    // the other's, each beyond its error bound (see sideBound); then by the
    // inline orientation filter; only then is the full test called.
    const Point &c = other.pa, &d = other.pb;
    const double sc = ux * (c.y - a.y) - uy * (c.x - a.x), sd = ux * (d.y - a.y) - uy * (d.x - a.x);
    if (std::min(sc, sd) > bound || std::max(sc, sd) < -bound) return;
    const double vx = d.x - c.x, vy = d.y - c.y;
    const double otherBound = sideBound_ * (std::fabs(vx) + std::fabs(vy)) + kSideFloor;
    const double sa = vx * (a.y - c.y) - vy * (a.x - c.x), sb = vx * (b.y - c.y) - vy * (b.x - c.x);
    if (std::min(sa, sb) > otherBound || std::max(sa, sb) < -otherBound) return;
    // One end in common (neighbours along a chain, mostly) and the other's
    // far end clearly off this segment's line: the other meets the line
    // only at the common end, so the two meet nowhere else, and only the
    // paths through that end are left to compare.
    const bool firstShared = c == a || c == b, lastShared = d == a || d == b;
    if (firstShared != lastShared && std::fabs(firstShared ? sd : sc) > bound) {
      checkSharedEnds(s, seg, t, other);
      return;
    }
    if (orient2d(a.x, a.y, b.x, b.y, c.x, c.y) * orient2d(a.x, a.y, b.x, b.y, d.x, d.y) > 0 ||
        orient2d(c.x, c.y, d.x, d.y, a.x, a.y) * orient2d(c.x, c.y, d.x, d.y, b.x, b.y) > 0)
      return;
    if (segmentsClash(a, b, other.pa, other.pb)) {
      mark(s);
      mark(t);
    }
    checkSharedEnds(s, seg, t, other);
  };
  // The first round checks its segments in the order they were made and
  // lists each in the grid as it goes, in one walk over its cells: the
  // lists then hold exactly the older segments. Later rounds' segments
  // were listed when made, and only the older ones are looked at.
  if (firstRound_) {
    grid_->forEachNearThenInsert(s, a, b, visit);
  } else {
    grid_->forEachNearBelow(a, b, s, visit);
  }
}

void Repair::split(uint32_t s, std::vector<uint32_t>& made) {
  const Segment seg = segs_[s];
  const SegmentNodes ends = segNodes_[s];
  seen_[s] = kNone;
  const uint32_t f = farthestFromChord(points_, seg.a, seg.b);
  kept_[f] = 1;
  const uint32_t nf = static_cast<uint32_t>(nodes_.size());
  nodes_.push_back(Node{f, ends.a, ends.b, kNone, kInner});
  nodes_[ends.a].next = nf;
  nodes_[ends.b].prev = nf;
  made.push_back(addSegment(ends.a, nf));
  made.push_back(addSegment(nf, ends.b));
}

size_t Repair::run() {
  const std::vector<uint8_t> alone = chainsAlone(w_);
  if (std::all_of(alone.begin(), alone.end(), [](uint8_t a) { return a != 0; })) {
    // Nothing to repair (and every chain open): the count is the kept points'.
    return countKept(kept_.data(), kept_.size());
  }
  setUp(alone);
  if (nodes_.empty()) return 0;
  // The box of every point of the chains repaired, not only of those kept:
  // the points the repair adds lie in it too, which the side bound needs.
  // Both coordinates of a point at once, in the two lanes of one SSE2
  // register: the same comparisons std::min and std::max make, in the same
  // order, so the same box.
  typedef double Pair __attribute__((vector_size(16)));
  const double inf = std::numeric_limits<double>::infinity();
  Pair low = {inf, inf}, high = {-inf, -inf};
  size_t repairedNodes = 0;
  for (const auto& [firstNode, endNode] : toRepair_) {
    repairedNodes += endNode - firstNode;
    for (uint32_t i = nodes_[firstNode].point; i <= nodes_[endNode - 1].point; ++i) {
      Pair p;
      std::memcpy(&p, &points_[i], sizeof p);
      low = p < low ? p : low;
      high = high < p ? p : high;
    }
  }
  const double minX = low[0], minY = low[1], maxX = high[0], maxY = high[1];
  sideBound_ = 1e-15 * std::max(maxX - minX, maxY - minY);
  // The grid is kept by the thread from call to call, its cells' lists
  // with their storage: filling them again then allocates nothing, where
  // fresh lists cost an allocation (and a few more as they grow) per cell.
  // A grid of very many cells is given back after use.
  thread_local SegmentGrid grid(0.0, 0.0, 0.0, 0.0, 1);
  grid.reset(minX, minY, maxX, maxY, repairedNodes);
  grid_ = &grid;
  struct GiveBack {
    ~GiveBack() {
      if (grid.cellCount() > kKeptCells) grid = SegmentGrid(0.0, 0.0, 0.0, 0.0, 1);
    }
  } giveBack;
  segs_.reserve(repairedNodes + repairedNodes / 2);
  segNodes_.reserve(segs_.capacity());
  seen_.reserve(segs_.capacity());
  std::vector<uint32_t> dirty, made;
  dirty.reserve(repairedNodes);
  for (const auto& [firstNode, endNode] : toRepair_) {
    for (uint32_t v = firstNode; v < endNode; ++v) {
      if (nodes_[v].next != kNone && nodes_[v].role != kClosedLast) dirty.push_back(addSegment(v, nodes_[v].next, false));
    }
  }
  while (!dirty.empty()) {
    toSplit_.clear();
    for (uint32_t s : dirty) check(s);
    firstRound_ = false;
    made.clear();
    for (uint32_t s : toSplit_) split(s, made);
    dirty.swap(made);
  }
  grid_ = nullptr;
  return nodes_.size() - closedChains_;
}

}  // namespace

size_t repairTopology(const SimplifyWork& work, KeptFlags& kept, double tolerance) {
  return Repair(work, kept, tolerance).run();
}

}  // namespace kestrum::geometry
