// Choosing the point tests' kernels by what the processor supports.
#include "collision/kernel_choice.h"

namespace kestrum::detail {

namespace {

// The best kernels the processor runs, of at most the given level.
const Kernels* bestKernels(int level = 2) {
#ifdef KESTRUM_X86_KERNELS
  __builtin_cpu_init();
  const bool avx = __builtin_cpu_supports("avx");
  if (level >= 2 && avx && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) {
    return &kAvx512Kernels;
  }
  if (level >= 1 && avx) return &kAvxKernels;
#else
  (void)level;  // only the plain kernels exist
#endif
  return &kScalarKernels;
}

}  // namespace

std::atomic<const Kernels*> gKernels{nullptr};

[[gnu::noinline]] const Kernels& firstKernels() {
  const Kernels* k = bestKernels();
  gKernels.store(k, std::memory_order_relaxed);
  return *k;
}

int selectCollisionKernels(int level) {
  const Kernels* k = bestKernels(level);
  gKernels.store(k, std::memory_order_relaxed);
  return k->level;
}

}  // namespace kestrum::detail
