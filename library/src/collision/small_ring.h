// Point-in-polygon for small shapes, with no branch that depends on the
// data in the common case: every edge is tested at once, four (AVX) or
// eight (AVX-512) at a time.
//
// For a shape of a handful of vertices the two-pass test (filter, then the
// candidate edges) spends its time in bookkeeping and in the mispredicted
// branches of the candidate loop. Here the shape's world coordinates are
// computed once, and each edge's side of the point is found in vector lanes
// without dividing (see crossingSide in small_ring_avx.cpp) when the answer is
// plain; for the few edges that pass within a few roundings of the point the
// lanes compute exactly the rule's divisions. So the answers are bit for bit
// the rule's. In that step, with AVX-512, lanes the rule does not concern
// are masked off (they compute nothing); with AVX they are fed harmless
// numbers (0 over 1) so that nothing divides by zero, and, so that nothing
// overflows there either, AVX takes a ring only when every coordinate's
// magnitude is below kTameLimit and a point only when its height's
// magnitude is below kTameHeight (or NaN).
//
// Ring layout, for the arrays the vertex-in-shape loops test points
// against: xs[0] and ys[0] hold the last vertex, xs[1..n] and ys[1..n] the
// vertices in order, and xs[n+1..n+3], ys[n+1..n+3] are zero: the pairs
// (k, k + 1), k = 0 .. n - 1, are exactly the ring's edges, the closing edge
// first.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

#include "collision/vertex_in_shape.h"
#include "collision/x86_kernels.h"
#include "kestrum/kestrum.h"
#include "shapes/placement.h"

namespace kestrum::detail {

// Largest ring crossingsLeft takes (and the AVX and scalar point kernels),
// and the array length the scalar point kernel needs.
inline constexpr int kSmallRingMax = 16;
inline constexpr int kSmallRingLength = kSmallRingMax + 4;
inline constexpr double kTameHeight = 0x1p1020;

struct SmallRingKernels {
  // Fills the ring layout with the world coordinates of v[0..n-1] (n >= 1,
  // any size: xs and ys hold n + 4 entries), placed by p (bit for bit a
  // world copy's). True when every coordinate is tame.
  bool (*place)(const Vertex* v, int n, const Placement& p, double* xs, double* ys);
  // POINTINPOLYGON's count of the ring's edges crossing left of (px, py),
  // n from 1 to kSmallRingMax.
  int (*crossingsLeft)(const double* xs, const double* ys, int n, double px, double py);
  // Placing and counting in one go, for one point: POINTINPOLYGON's and
  // INPOLY's counts for the shape v[0..n-1] (n from 1 to pointMax, and to
  // inPolyMax for inPoly)
  // placed by p; -1 when the kernel needs a tame ring and this one is not.
  int (*pointInPolygon)(const Vertex* v, int n, const Placement& p, double px, double py);
  int (*inPoly)(const Vertex* v, int n, const Placement& p, double px, double py);
  // The largest n pointInPolygon and inPoly take (the others take up to
  // kSmallRingMax): beyond them the general two-pass test is faster.
  int pointMax;
  int inPolyMax;
};

// The point kernels' limits, found by measurement. The scalar kernels take
// shapes of any size.
inline constexpr int kSmallPointMaxScalar = INT_MAX;
inline constexpr int kSmallInPolyMaxScalar = INT_MAX;
inline constexpr int kSmallPointMaxAvx = 4;
inline constexpr int kSmallInPolyMaxAvx = 4;
inline constexpr int kSmallPointMaxAvx512 = 64;
inline constexpr int kSmallInPolyMaxAvx512 = 32;

extern const SmallRingKernels kSmallRingScalar;
#ifdef KESTRUM_X86_KERNELS
extern const SmallRingKernels kSmallRingAvx;     // needs a processor with AVX
extern const SmallRingKernels kSmallRingAvx512;  // needs AVX-512 F and DQ as well

// The AVX ring placing and counting, which the AVX-512 kernels share.
bool placeAvx(const Vertex* v, int n, const Placement& p, double* xs, double* ys);
int crossingsLeftAvx(const double* xs, const double* ys, int n, double px, double py);
#endif

// A coordinate whose magnitude is below kTameLimit.
inline bool isTame(double v) { return std::fabs(v) < kTameLimit; }

// The layout's wrap-around copy and zero padding, once xs[1..n] and
// ys[1..n] are filled.
inline void closeRing(double* xs, double* ys, int n) {
  xs[0] = xs[n];
  ys[0] = ys[n];
  for (int k = n + 1; k < n + 4; ++k) xs[k] = ys[k] = 0.0;
}

}  // namespace kestrum::detail
