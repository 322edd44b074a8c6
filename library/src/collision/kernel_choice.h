// Which kernels the point tests run: one table per instruction set (the
// filter kernels and the small-shape kernels that go together), chosen once
// by what the processor supports. The choice never changes an answer.
#pragma once

#include <atomic>
#include <cstdint>

#include "collision/filter_kernels.h"
#include "collision/small_ring.h"
#include "kestrum/internal/kernel_choice.h"

namespace kestrum::detail {

struct Kernels;

// A whole point test (POINTINPOLYGON or INPOLY) at one level, given that
// level's kernels: one indirect call per point, inside which the placement,
// the checks and the small-shape kernel are one function rather than calls
// across the table.
using PointTest = int32_t (*)(const Kernels&, const Polygon&, const Vertex&);

struct Kernels {
  SideMasks (*shapeStrict)(const Vertex*, int, const Placement&, double);
  SideMasks (*shapeInclusive)(const Vertex*, int, const Placement&, double);
  SideMasks (*shapeBand)(const Vertex*, int, const Placement&, const Band&);
  SideMasks (*worldStrict)(const double*, int, double);
  uint64_t (*pointsNear)(const double*, const double*, int, const RingBounds&);
  const SmallRingKernels* small;
  int bandMinVertices;  // below this many vertices finding the band costs more than it saves
  // Shapes beyond the small-shape kernels' sizes and up to this many
  // vertices (at most 64) take one chunk of the exact masks and only their
  // candidate edges (countMaskedEdges), without the general path's walk.
  int maskedMax;
  int level;  // 0 scalar, 1 AVX, 2 AVX with the AVX-512 small-shape kernels
  PointTest pointInPolygon;
  PointTest inPoly;
};

// The point tests through the table's small-shape kernels (level 2).
int32_t pointInPolygonThroughTable(const Kernels& k, const Polygon& shape, const Vertex& point);
int32_t inPolyThroughTable(const Kernels& k, const Polygon& shape, const Vertex& point);
// The AVX kernels' point tests (level 1), with their small-shape kernel and
// masks inlined.
int32_t pointInPolygonAvx(const Kernels& k, const Polygon& shape, const Vertex& point);
int32_t inPolyAvx(const Kernels& k, const Polygon& shape, const Vertex& point);
// The plain kernels' point tests (level 0), with their small-shape kernel
// inlined.
int32_t pointInPolygonPlain(const Kernels& k, const Polygon& shape, const Vertex& point);
int32_t inPolyPlain(const Kernels& k, const Polygon& shape, const Vertex& point);
// The point tests' answers for shapes or points the small-shape kernels do
// not take: the masked candidate edges or the general two-pass walk.
int32_t pointInPolygonBeyondSmall(const Kernels& k, const Polygon& shape, const Placement& p, double px, double py);
int32_t inPolyBeyondSmall(const Kernels& k, const Polygon& shape, const Placement& p, double px, double py);

extern const Kernels kScalarKernels;
#ifdef KESTRUM_X86_KERNELS
extern const Kernels kAvxKernels;     // needs a processor with AVX
extern const Kernels kAvx512Kernels;  // needs AVX-512 F and DQ as well
#endif

extern std::atomic<const Kernels*> gKernels;

// Chooses the best kernels on first use.
const Kernels& firstKernels();

// The kernels in use.
inline const Kernels& kernels() {
  const Kernels* k = gKernels.load(std::memory_order_relaxed);
  return k != nullptr ? *k : firstKernels();
}

// selectCollisionKernels, the hook that picks a level by hand, is declared in
// kestrum/internal/kernel_choice.h.

}  // namespace kestrum::detail
