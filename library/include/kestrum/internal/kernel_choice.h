// Choosing the collision kernels by hand, so that the tests run every
// kernel this machine has and the benchmarks can compare them.
//
// Internal: Kestrum's own, shared with the tests and the benchmarks. Not
// part of Kestrum's stable interface and not installed with it; it may change
// with any release.
#pragma once

namespace kestrum::detail {

// Chooses the best kernels the processor supports of at most the given
// level: 0 the plain scalar kernels, 1 the AVX ones, 2 (or more) AVX with the
// AVX-512 small-shape kernels. Returns the level in use afterwards. The
// choice never changes an answer; it holds for every thread.
int selectCollisionKernels(int level);

}  // namespace kestrum::detail
