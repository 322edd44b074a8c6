// --kernels=N for the benchmark programs: Kestrum runs with its kernels of
// at most level N (0 plain, 1 AVX, 2 AVX-512), to show the figures of
// processors with less. The flag is taken out of argv before Google
// Benchmark reads the rest.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kestrum/internal/kernel_choice.h"

inline void selectKernelsFromArguments(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--kernels=", 0) == 0) {
      const int level = std::atoi(arg.c_str() + 10);
      std::printf("Kestrum kernels: level %d\n", kestrum::detail::selectCollisionKernels(level));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
}
