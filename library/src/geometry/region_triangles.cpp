// Triangles of a region: a sweep in vertex order (by y, then x) adds
// diagonals that cut the region into monotone parts, the parts are read off
// as the faces of the graph with its diagonals, and each part is cut into
// triangles along its two chains.
//
// The sweep takes vertices of any even degree: where strokes touch at a
// point, that point is one vertex with four or more edges, and the gaps
// between its edges alternate between inside and outside. For each gap
// above the vertex that is inside, and each gap below it that is inside,
// the vertex plays one of the textbook roles (start, end, split, merge,
// regular) for that gap, and the textbook rule for the role applies: a
// split vertex (inside on both sides, edges only going down) takes a
// diagonal up to the helper of the edge on its left, a merge vertex (edges
// only coming from above, inside below) becomes a helper that the next
// vertex below it connects to.
//
// Which side of an edge is inside is decided by the sweep itself: the gap
// left of a vertex is inside when the edge bounding it on the left has the
// inside on its right. So holes need no particular direction.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <set>
#include <vector>

#include "pieces_work.h"
#include "segment_relations.h"

namespace kestrum::geometry {
namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Memory for the sweep status's tree nodes: nodes given back are kept in a
// list by the thread and handed out again, so inserting and erasing edges
// costs no call to malloc once a region of similar size has been swept. At
// most kKeptNodes are kept; the list is freed when the thread ends.
constexpr size_t kKeptNodes = 4096;

struct NodeList {
  void* head = nullptr;
  size_t count = 0;
  ~NodeList() {
    while (head != nullptr) {
      void* next = *static_cast<void**>(head);
      ::operator delete(head);
      head = next;
    }
  }
};

template <class T>
struct RecycledNodes {
  static_assert(sizeof(T) >= sizeof(void*));
  using value_type = T;
  RecycledNodes() = default;
  template <class U>
  RecycledNodes(const RecycledNodes<U>&) {}
  static NodeList& kept() {
    thread_local NodeList list;
    return list;
  }
  T* allocate(size_t n) {
    NodeList& list = kept();
    if (n == 1 && list.head != nullptr) {
      void* node = list.head;
      list.head = *static_cast<void**>(node);
      --list.count;
      return static_cast<T*>(node);
    }
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    NodeList& list = kept();
    if (n == 1 && list.count < kKeptNodes) {
      *reinterpret_cast<void**>(p) = list.head;
      list.head = p;
      ++list.count;
      return;
    }
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const RecycledNodes<U>&) const {
    return true;
  }
};

struct SweepEdge {
  uint32_t upper, lower;  // upper < lower in sweep order
  bool insideRight = false;
  uint32_t helper = kNone;
  bool helperMerge = false;
};

class Sweep {
 public:
  explicit Sweep(const RegionGraph& g) : g_(g) {}

  // The diagonals that make every face monotone, into diagonals. With
  // checkMeetings, false as soon as two edges are found to meet other than
  // at a shared end (the graph is then not a plane graph, and diagonals
  // mean nothing).
  bool run(std::vector<SweepEdge>& edges, std::vector<std::pair<uint32_t, uint32_t>>& diagonals,
           bool checkMeetings);

 private:
  // An edge in the status carries its ends' points, so that placing an
  // edge compares with what the tree's nodes hold, without looking up the
  // edge and its vertices for every node passed.
  // Its fields are mutable so that an edge going on from a regular vertex
  // can take over the node of the one ending there (see run).
  struct Entry {
    mutable Point upperPoint, lowerPoint;
    mutable uint32_t upper, id;
  };
  struct Order {
    bool operator()(const Entry& e1, const Entry& e2) const { return leftOf(e1, e2); }
  };
  const Point& at(uint32_t v) const { return g_.vertices[v]; }
  static bool leftOf(const Entry& a, const Entry& b);
  bool meet(uint32_t e1, uint32_t e2) const;

  const RegionGraph& g_;
  std::vector<SweepEdge>* edges_ = nullptr;
  using Status = std::set<Entry, Order, RecycledNodes<Entry>>;
  Status status_;
};

// Edges in the status never cross and share at most their upper vertex;
// the one whose upper vertex came later is placed by that vertex's side of
// the other, or, when both start at one vertex, by its lower vertex's side.
inline bool Sweep::leftOf(const Entry& a, const Entry& b) {
  if (a.id == b.id) return false;
  const bool aLater = a.upper > b.upper;
  const Entry& late = aLater ? a : b;
  const Entry& early = aLater ? b : a;
  int s = late.upper == early.upper ? 0 : orientOf(early.upperPoint, early.lowerPoint, late.upperPoint);
  if (s == 0) s = orientOf(early.upperPoint, early.lowerPoint, late.lowerPoint);
  // s > 0: late lies left of early.
  return aLater ? s > 0 : s < 0;
}

// Whether two edges meet anywhere but in a shared end: a crossing, a touch
// of an inner point, or an overlap. kNone meets nothing.
bool Sweep::meet(uint32_t e1, uint32_t e2) const {
  if (e1 == kNone || e2 == kNone) return false;
  const SweepEdge& a = (*edges_)[e1];
  const SweepEdge& b = (*edges_)[e2];
  const Point &p = at(a.upper), &q = at(a.lower), &r = at(b.upper), &s = at(b.lower);
  // Apart in x, as most neighbours are. Never apart in y: both edges
  // reach from at or above the sweep line to at or below it, so the rest
  // of segmentsClash's answer is asked without its box test. The spans
  // are compared by their ends, without a branch for each coordinate,
  // which the processor could not foretell.
  if (std::max(p.x, q.x) < std::min(r.x, s.x) || std::max(r.x, s.x) < std::min(p.x, q.x)) return false;
  return segmentsClashOverlapping(p, q, r, s);
}

// Checking meetings is Shamos and Hoey's test: of the edges that meet
// badly, the pair meeting first in sweep order lies next to each other in
// the status at some step before that point (edges between them would have
// to pass through it too, and meet badly with the one it is inside), and
// until then the status is ordered as the sweep expects. So it suffices to
// look at the pairs that each step makes neighbours: the edges left and
// right of those removed, or of those inserted. Two edges overlapping on a
// line compare equal and show up as a refused insertion.
bool Sweep::run(std::vector<SweepEdge>& edges, std::vector<std::pair<uint32_t, uint32_t>>& diagonals,
                bool checkMeetings) {
  edges_ = &edges;
  const uint32_t n = static_cast<uint32_t>(g_.vertices.size());
  // Edges by vertex: those ending at it (from above) and those starting.
  thread_local std::vector<uint32_t> startAtKept, endAtKept, startingKept, endingKept, fillSKept, fillEKept, upsKept, downsKept;
  thread_local std::vector<Status::iterator> placeKept;
  // Bound once: each use of a thread_local itself would look up the thread's copy.
  std::vector<uint32_t>& startAt = startAtKept;
  std::vector<uint32_t>& endAt = endAtKept;
  std::vector<uint32_t>& starting = startingKept;
  std::vector<uint32_t>& ending = endingKept;
  std::vector<uint32_t>& fillS = fillSKept;
  std::vector<uint32_t>& fillE = fillEKept;
  std::vector<uint32_t>& ups = upsKept;
  std::vector<uint32_t>& downs = downsKept;
  std::vector<Status::iterator>& place = placeKept;
  startAt.assign(n + 1, 0);
  endAt.assign(n + 1, 0);
  for (const SweepEdge& e : edges) {
    ++startAt[e.upper + 1];
    ++endAt[e.lower + 1];
  }
  for (uint32_t v = 0; v < n; ++v) {
    startAt[v + 1] += startAt[v];
    endAt[v + 1] += endAt[v];
  }
  starting.resize(edges.size());
  ending.resize(edges.size());
  {
    fillS.assign(startAt.begin(), startAt.end() - 1);
    fillE.assign(endAt.begin(), endAt.end() - 1);
    for (uint32_t e = 0; e < edges.size(); ++e) {
      starting[fillS[edges[e].upper]++] = e;
      ending[fillE[edges[e].lower]++] = e;
    }
  }
  place.assign(edges.size(), status_.end());
  const AtScopeEnd release{[&] { releaseIfLarge(startAt, endAt, starting, ending, fillS, fillE, place); }};

  for (uint32_t v = 0; v < n; ++v) {
    const uint32_t k = endAt[v + 1] - endAt[v], m = startAt[v + 1] - startAt[v];
    if (k + m == 0) continue;
    ups.clear();
    downs.clear();
    uint32_t left = kNone;
    // The node just right of the edges ending at v.
    Status::iterator afterUps = status_.end();
    if (k > 0) {
      // Back to the leftmost edge ending at v; the one before it is left.
      auto it = place[ending[endAt[v]]];
      while (it != status_.begin()) {
        const auto before = std::prev(it);
        if (edges[before->id].lower != v) {
          left = before->id;
          break;
        }
        it = before;
      }
      for (uint32_t i = 0; i < k; ++i, ++it) {
        // Edges ending at v not side by side: something passes through v.
        if (it == status_.end() || edges[it->id].lower != v) return false;
        ups.push_back(it->id);
      }
      if (checkMeetings && m == 0 && meet(left, it == status_.end() ? kNone : it->id)) return false;
      afterUps = it;
    }
    if (k == 1 && m == 1) {
      // A regular vertex: just below v, the edge going on from it lies
      // where the one ending at v lay just above, between the same
      // neighbours, so it takes that node over without a search or a
      // rebalance. (An edge it overlaps or touches would pass through v,
      // so be one of those neighbours, which the meeting check below asks.)
      const uint32_t id = starting[startAt[v]];
      const SweepEdge& e = edges[id];
      const auto where = place[ups[0]];
      where->upperPoint = at(e.upper);
      where->lowerPoint = at(e.lower);
      where->upper = e.upper;
      where->id = id;
      place[id] = where;
    } else {
      // The edges starting at v lie side by side, where those ending at v
      // lay: only the first placed where none ends needs a search from the
      // root. The others are offered a neighbour as a hint, which the tree
      // checks with two comparisons (and searches after all if it is
      // wrong). An edge the tree already holds an equal of overlaps it.
      bool hinted = k > 0;
      // The hint is the node after the edges ending at v, which the walk
      // over them has reached already (end() when there are none).
      Status::iterator hint = afterUps;
      for (uint32_t i = 0; i < k; ++i) status_.erase(place[ups[i]]);
      for (uint32_t i = startAt[v]; i < startAt[v + 1]; ++i) {
        const SweepEdge& e = edges[starting[i]];
        const Entry entry{at(e.upper), at(e.lower), e.upper, starting[i]};
        Status::iterator where;
        if (hinted) {
          where = status_.emplace_hint(hint, entry);
          if (where->id != starting[i]) return false;  // overlaps an edge already there
        } else {
          const auto [placed, inserted] = status_.insert(entry);
          if (!inserted) return false;
          where = placed;
          hinted = true;
        }
        place[starting[i]] = where;
        hint = where;
      }
    }
    if (k == 1 && m == 1) {
      // The edge that took the node over has the same neighbours as the
      // one ending at v had: found above, without stepping through the
      // tree again.
      downs.push_back(starting[startAt[v]]);
      if (checkMeetings && (meet(left, downs.front()) || meet(downs.back(), afterUps == status_.end() ? kNone : afterUps->id)))
        return false;
    } else if (m > 0) {
      auto it = place[starting[startAt[v]]];
      uint32_t before = kNone;
      while (it != status_.begin()) {
        const auto previous = std::prev(it);
        if (edges[previous->id].upper != v) {
          before = previous->id;
          break;
        }
        it = previous;
      }
      if (k == 0) left = before;
      for (uint32_t i = 0; i < m; ++i, ++it) {
        if (it == status_.end() || edges[it->id].upper != v) return false;
        downs.push_back(it->id);
      }
      if (checkMeetings && (meet(before, downs.front()) || meet(downs.back(), it == status_.end() ? kNone : it->id)))
        return false;
    }
    const bool inside0 = left != kNone && edges[left].insideRight;

    // Gaps above v, left to right: (left, ups[0]), (ups[0], ups[1]), ...
    bool joinedLeftHelper = false;
    for (uint32_t i = 0; i <= k; ++i) {
      if (((i & 1) != 0) == inside0) continue;  // outside
      const uint32_t l = i == 0 ? left : ups[i - 1];
      if (edges[l].helperMerge && edges[l].helper != kNone) {
        diagonals.emplace_back(edges[l].helper, v);
        if (i == 0) joinedLeftHelper = true;
      }
    }
    // Inside on both sides with edges only going down: a split vertex.
    if (k == 0 && inside0 && !joinedLeftHelper && edges[left].helper != kNone)
      diagonals.emplace_back(edges[left].helper, v);

    // Gaps below v: the edge on each inside gap's left gets v as helper.
    for (uint32_t j = 0; j <= m; ++j) {
      const bool inside = ((j & 1) != 0) != inside0;
      if (j > 0) edges[downs[j - 1]].insideRight = inside;
      if (!inside) continue;
      const uint32_t l = j == 0 ? left : downs[j - 1];
      edges[l].helper = v;
      edges[l].helperMerge = m == 0;
    }
  }
  return true;
}

// Whether direction v->p comes before v->q counter-clockwise from the +x axis.
bool angleLess(const Point& v, const Point& p, const Point& q) {
  const bool pLow = p.y < v.y || (p.y == v.y && p.x < v.x);
  const bool qLow = q.y < v.y || (q.y == v.y && q.x < v.x);
  if (pLow != qLow) return !pLow;
  return orientOf(v, p, q) > 0;
}

void emit(std::vector<Triangle>& out, const RegionGraph& g, uint32_t a, uint32_t b, uint32_t c) {
  const int o = orientOf(g.vertices[a], g.vertices[b], g.vertices[c]);
  if (o > 0) out.push_back({a, b, c});
  else if (o < 0) out.push_back({a, c, b});
}

// A vertex of a monotone face, and whether it lies on the right chain.
struct ChainItem {
  uint32_t v;
  bool right;
};

// Cuts a monotone face, a counter-clockwise cycle, into triangles. order
// and stack are working space, kept by the caller from face to face.
void triangulateMonotone(const RegionGraph& g, const std::vector<uint32_t>& face, std::vector<Triangle>& out,
                         std::vector<ChainItem>& order, std::vector<ChainItem>& stack) {
  const size_t n = face.size();
  if (n < 3) return;
  if (n == 3) {
    emit(out, g, face[0], face[1], face[2]);
    return;
  }
  size_t bottom = 0, top = 0;
  for (size_t i = 1; i < n; ++i) {
    if (face[i] < face[bottom]) bottom = i;
    if (face[i] > face[top]) top = i;
  }
  // Counter-clockwise from the bottom goes up the right chain; the cycle
  // walked backwards from the bottom goes up the left chain. Merged by
  // sweep order (the vertex index), bottom first and top last.
  using Item = ChainItem;
  order.clear();
  order.push_back({face[bottom], true});
  size_t a = (bottom + 1) % n, b = (bottom + n - 1) % n;
  while (a != top || b != top) {
    if (b == top || (a != top && face[a] < face[b])) {
      order.push_back({face[a], true});
      a = (a + 1) % n;
    } else {
      order.push_back({face[b], false});
      b = (b + n - 1) % n;
    }
  }
  order.push_back({face[top], false});
  stack.clear();
  stack.push_back(order[0]);
  stack.push_back(order[1]);
  for (size_t j = 2; j + 1 < n; ++j) {
    const Item u = order[j];
    if (u.right != stack.back().right) {
      for (size_t i = stack.size() - 1; i > 0; --i) emit(out, g, u.v, stack[i].v, stack[i - 1].v);
      const Item prev = order[j - 1];
      stack.clear();
      stack.push_back(prev);
      stack.push_back(u);
    } else {
      Item last = stack.back();
      stack.pop_back();
      while (!stack.empty()) {
        const int o = orientOf(g.vertices[stack.back().v], g.vertices[last.v], g.vertices[u.v]);
        if (u.right ? o <= 0 : o >= 0) break;
        emit(out, g, stack.back().v, last.v, u.v);
        last = stack.back();
        stack.pop_back();
      }
      stack.push_back(last);
      stack.push_back(u);
    }
  }
  const uint32_t t = order[n - 1].v;
  for (size_t i = stack.size() - 1; i > 0; --i) emit(out, g, t, stack[i].v, stack[i - 1].v);
}

}  // namespace

bool triangulateRegion(std::vector<Triangle>& triangles, const RegionGraph& g, bool checkMeetings) {
  triangles.clear();
  struct Link {
    uint32_t to;
    bool usable;  // the half-edge v->to has the inside on its left
  };
  thread_local std::vector<SweepEdge> edgesKept;
  thread_local std::vector<std::pair<uint32_t, uint32_t>> diagonalsKept;
  thread_local std::vector<uint32_t> firstKept, fillKept, twinKept, faceKept;
  thread_local std::vector<Link> linksKept;
  thread_local std::vector<uint8_t> doneKept;
  thread_local std::vector<ChainItem> orderKept, stackKept;
  // Bound once: each use of a thread_local itself would look up the thread's copy.
  std::vector<SweepEdge>& edges = edgesKept;
  std::vector<std::pair<uint32_t, uint32_t>>& diagonals = diagonalsKept;
  std::vector<uint32_t>& first = firstKept;
  std::vector<uint32_t>& fill = fillKept;
  std::vector<uint32_t>& twin = twinKept;
  std::vector<uint32_t>& face = faceKept;
  std::vector<Link>& links = linksKept;
  std::vector<uint8_t>& done = doneKept;
  std::vector<ChainItem>& order = orderKept;
  std::vector<ChainItem>& stack = stackKept;
  edges.clear();
  edges.reserve(g.edges.size());
  for (const auto& [a, b] : g.edges) edges.push_back({a, b});
  diagonals.clear();
  const AtScopeEnd release{[&] { releaseIfLarge(edges, diagonals, first, fill, twin, links, done); }};
  {
    Sweep sweep(g);
    if (!sweep.run(edges, diagonals, checkMeetings)) return false;
  }

  // Half-edges with the inside on their left: one per edge, both per
  // diagonal. Around each vertex all its neighbours, counter-clockwise.
  const uint32_t n = static_cast<uint32_t>(g.vertices.size());
  first.assign(n + 1, 0);
  for (const SweepEdge& e : edges) ++first[e.upper + 1], ++first[e.lower + 1];
  for (const auto& [a, b] : diagonals) ++first[a + 1], ++first[b + 1];
  for (uint32_t v = 0; v < n; ++v) first[v + 1] += first[v];
  links.resize(first[n]);
  {
    fill.assign(first.begin(), first.end() - 1);
    for (const SweepEdge& e : edges) {
      // Going up (upper -> lower in sweep order), the inside on the right
      // means the half-edge lower -> upper has it on its left.
      links[fill[e.upper]++] = {e.lower, !e.insideRight};
      links[fill[e.lower]++] = {e.upper, e.insideRight};
    }
    for (const auto& [a, b] : diagonals) {
      links[fill[a]++] = {b, true};
      links[fill[b]++] = {a, true};
    }
  }
  // No two links of a vertex share a direction, so the order is strict and
  // any sort gives the same one. Most vertices have two to four links:
  // sorted in place by insertion, without std::sort's set-up.
  for (uint32_t v = 0; v < n; ++v) {
    const auto less = [&](const Link& p, const Link& q) {
      return angleLess(g.vertices[v], g.vertices[p.to], g.vertices[q.to]);
    };
    if (first[v + 1] - first[v] > 8) {
      std::sort(links.begin() + first[v], links.begin() + first[v + 1], less);
      continue;
    }
    for (uint32_t i = first[v] + 1; i < first[v + 1]; ++i) {
      const Link moving = links[i];
      uint32_t j = i;
      for (; j > first[v] && less(moving, links[j - 1]); --j) links[j] = links[j - 1];
      links[j] = moving;
    }
  }
  // Where each half-edge's twin sits: in the list of its far end, found by
  // a look along a short list, or by angle in a long one (no two links of a
  // vertex have one direction, so the angle finds it).
  twin.resize(links.size());
  for (uint32_t v = 0; v < n; ++v) {
    for (uint32_t i = first[v]; i < first[v + 1]; ++i) {
      const uint32_t to = links[i].to;
      if (to < v) continue;
      uint32_t j = first[to];
      if (first[to + 1] - first[to] <= 8) {
        while (links[j].to != v) ++j;
      } else {
        j = static_cast<uint32_t>(
            std::lower_bound(links.begin() + first[to], links.begin() + first[to + 1], v,
                             [&](const Link& l, uint32_t w) {
                               return angleLess(g.vertices[to], g.vertices[l.to], g.vertices[w]);
                             }) -
            links.begin());
      }
      twin[i] = j;
      twin[j] = i;
    }
  }

  triangles.reserve(g.edges.size() + diagonals.size());
  done.assign(links.size(), 0);
  for (uint32_t v = 0; v < n; ++v) {
    for (uint32_t i = first[v]; i < first[v + 1]; ++i) {
      if (!links[i].usable || done[i]) continue;
      face.clear();
      uint32_t from = v, at = i;
      while (!done[at]) {
        done[at] = 1;
        face.push_back(from);
        const uint32_t to = links[at].to;
        // Next: the neighbour of `to` just clockwise of `from`.
        const uint32_t back = twin[at];
        at = back == first[to] ? first[to + 1] - 1 : back - 1;
        from = to;
      }
      triangulateMonotone(g, face, triangles, order, stack);
    }
  }
  return true;
}

}  // namespace kestrum::geometry
