// Which kernels the point tests run: one table per instruction set (the
// filter kernels and the small-shape kernels that go together), chosen once
// by what the processor supports. The choice never changes an answer.
#pragma once

#include <atomic>

#include "collision/filter_kernels.h"
#include "collision/small_ring.h"
#include "kestrum/internal/kernel_choice.h"

namespace kestrum::detail {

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
};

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
