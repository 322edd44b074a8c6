// Whether this build has the x86 vector kernels. They are compiled with
// per-function target attributes (GCC and Clang) and chosen at run time by
// what the processor supports; other builds have the plain scalar kernels
// only.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KESTRUM_X86_KERNELS 1
#include <immintrin.h>
#endif
