// The stages of cutting a region into convex pieces (convex_pieces.cpp):
// the planar graph of the region's edges, its triangles, and the joining of
// triangles into convex pieces. Each stage throws std::bad_alloc when memory
// runs out; CONVEXPIECES turns that into its outcome.
//
// The stages keep their working space in thread_local vectors from call to
// call: a region of a few hundred corners then costs no allocation and no
// first touch of fresh pages, which otherwise take much of its time.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "kestrum/geometry.h"

namespace kestrum::geometry {

// Working space above this many elements is given back after use, so that
// one huge region does not hold its memory for the thread's lifetime (the
// buffers together come to about 300 bytes an element, so at most about
// 20 MB stay kept). Up to it (regions of about 20,000 corners)
// it is kept, which is where the first touches of fresh pages cost most
// against the work. A huge region pays for fresh pages on every call: a
// region of 126,000 corners takes about 2.6 times as long in a loop of
// calls as it would with everything kept, which is what a single call
// costs anyway.
constexpr size_t kKeptElements = size_t{1} << 16;

template <class... Vectors>
void releaseIfLarge(Vectors&... vectors) {
  ((vectors.capacity() > kKeptElements ? (void)std::remove_reference_t<Vectors>().swap(vectors) : (void)0), ...);
}

// Runs its function when the scope ends, however it ends.
template <class F>
struct AtScopeEnd {
  F f;
  ~AtScopeEnd() { f(); }
};
template <class F>
AtScopeEnd(F) -> AtScopeEnd<F>;

// The edges that bound the even-odd interior of a set of closed strokes,
// as a plane graph: every point where segments meet is a vertex, no edge
// passes through a vertex, and no two edges overlap.
struct RegionGraph {
  // Distinct points in sweep order: by y, then by x. A vertex's index is its
  // place in that order, so index comparisons are sweep-order comparisons.
  std::vector<Point> vertices;
  // Each edge once, as (earlier vertex, later vertex).
  std::vector<std::pair<uint32_t, uint32_t>> edges;
};

// Builds the graph of outline's closed strokes. Segments that touch the
// inside of another segment are cut there, and an edge walked an even
// number of times (a spike and its way back, two strokes running along each
// other) cancels, since it bounds nothing in the even-odd sense. Open
// strokes are counted in report.openSkipped. False, with report's crossing
// fields set, when two segments cross at a point inside both.
bool buildRegionGraph(RegionGraph& graph, const Outline& outline, PiecesReport& report);

// The graph of outline's closed strokes taken as they are: every segment an
// edge, equal points one vertex, nothing cut or cancelled. It is the
// region's graph exactly when no two segments meet except at shared ends,
// which triangulateRegion with checkMeetings finds out on the way. Open
// strokes are counted in report.openSkipped.
void buildPlainGraph(RegionGraph& graph, const Outline& outline, PiecesReport& report);

using Triangle = std::array<uint32_t, 3>;

// A point to be put in sweep order: its index, and a key the sort fills in.
struct SweepKey {
  uint64_t key;
  uint32_t index;
};

// Orders items by their points (points[index]) in sweep order: by y, then
// by x. scratch is working space, kept by the caller between calls.
void sortInSweepOrder(std::vector<SweepKey>& items, std::vector<SweepKey>& scratch, const Point* points);

// Triangles tiling the interior, each counter-clockwise in orient2d's sense
// (orient2d > 0, clockwise on the screen) and of non-zero area. With
// checkMeetings the graph may be any set of edges: false (triangles then
// mean nothing) when two of them meet other than at a shared end, found
// by the sweep itself. Without, the graph must be a plane graph (as
// buildRegionGraph gives); false does not happen then.
bool triangulateRegion(std::vector<Triangle>& triangles, const RegionGraph& graph, bool checkMeetings);

// Flips shared edges of the triangles (never a boundary edge) towards a
// Delaunay triangulation of the region: rounder triangles, fewer pieces.
void flipTowardsDelaunay(const RegionGraph& graph, std::vector<Triangle>& triangles);

// Convex polygons as cycles of vertex indices, all in one list: cycle k is
// corners[start[k]] up to corners[start[k + 1]].
struct ConvexCycles {
  std::vector<uint32_t> start{0};
  std::vector<uint32_t> corners;
  size_t size() const { return start.size() - 1; }
};

// Joins triangles across shared edges into convex polygons of at most
// maxVertices strict corners, into out. Each result is a counter-clockwise
// cycle of vertex indices without collinear corners. order: which shared
// edges are tried first: 0 the longest, 1 the shortest, 2 and up a shuffle
// seeded with it (the same for the same order).
void joinConvex(ConvexCycles& out, const RegionGraph& graph, const std::vector<Triangle>& triangles,
                int32_t maxVertices, uint32_t order);

inline int orientOf(const Point& a, const Point& b, const Point& c);

}  // namespace kestrum::geometry

#include "exact_predicates.h"

namespace kestrum::geometry {
inline int orientOf(const Point& a, const Point& b, const Point& c) {
  return orient2d(a.x, a.y, b.x, b.y, c.x, c.y);
}
}  // namespace kestrum::geometry
