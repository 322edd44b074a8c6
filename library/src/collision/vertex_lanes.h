// Vertices in AVX-512 lanes: the x and y of eight consecutive vertices, for
// the AVX-512 filter and small-shape kernels.
#pragma once

#include <cstdint>
#include <cstring>

#include "collision/x86_kernels.h"
#include "kestrum/kestrum.h"

#ifdef KESTRUM_X86_KERNELS

namespace kestrum::detail {

static_assert(sizeof(Vertex) == 3 * sizeof(double), "a vertex is x, y and one double's worth of colour and flag");

// The three registers of loadVertexRecords8.
struct VertexRecords8 {
  __m512d d0, d1, d2;
};

// loadVertexRecords8's way across a page boundary, out of line so that its
// buffer stays off the usual path. The registers come back as a value: had
// they been passed by reference, the usual path would store all three to
// the stack on every call, as their addresses escape here.
[[gnu::noinline, gnu::cold]] __attribute__((target("avx512f,avx512dq"))) inline VertexRecords8 copyVertexRecords8(
    const Vertex* v, int count) {
  double copy[24] = {};
  std::memcpy(copy, &v[0].x, static_cast<size_t>(count) * sizeof(Vertex));
  return {_mm512_loadu_pd(copy), _mm512_loadu_pd(copy + 8), _mm512_loadu_pd(copy + 16)};
}

// The 24 doubles of vertex records v[0..7] in three registers, of which the
// first 3 * count (count from 1 to 8) are the records' and the rest zero;
// nothing beyond the array is read. Short groups load masked, but only when
// the 192 bytes from v lie within one 4,096-byte page, the page the records
// themselves are on: a masked load whose masked-off part reaches into a
// page not yet touched (the heap's next one, say) is not a fault but takes
// a microcode assist every time, which made small shapes ten to twenty
// times slower at such addresses. Across a page boundary the records are
// copied instead.
__attribute__((target("avx512f,avx512dq"))) inline void loadVertexRecords8(const Vertex* v, int count, __m512d& d0,
                                                                          __m512d& d1, __m512d& d2) {
  const double* d = &v[0].x;
  if (count >= 8) {
    d0 = _mm512_loadu_pd(d);
    d1 = _mm512_loadu_pd(d + 8);
    d2 = _mm512_loadu_pd(d + 16);
  } else if ((reinterpret_cast<uintptr_t>(d) & 4095u) <= 4096u - 8u * sizeof(Vertex)) {
    const uint32_t valid = (1u << (3 * count)) - 1u;
    d0 = _mm512_maskz_loadu_pd(static_cast<__mmask8>(valid), d);
    d1 = _mm512_maskz_loadu_pd(static_cast<__mmask8>(valid >> 8), d + 8);
    d2 = _mm512_maskz_loadu_pd(static_cast<__mmask8>(valid >> 16), d + 16);
  } else {
    const VertexRecords8 copied = copyVertexRecords8(v, count);
    d0 = copied.d0, d1 = copied.d1, d2 = copied.d2;
  }
}

// x and y of vertices v[0..count-1] (count from 1 to 8) in lanes
// 0..count-1, zero in the others: x is every third double of the records
// and y the one after.
__attribute__((target("avx512f,avx512dq"))) inline void loadVertices8(const Vertex* v, int count, __m512d& xs,
                                                                     __m512d& ys) {
  __m512d d0, d1, d2;
  loadVertexRecords8(v, count, d0, d1, d2);
  // x of vertex j is double 3j, y double 3j + 1; indices 8..15 pick from the
  // second operand.
  const __m512d x01 = _mm512_permutex2var_pd(d0, _mm512_setr_epi64(0, 3, 6, 9, 12, 15, 0, 0), d1);
  xs = _mm512_permutex2var_pd(x01, _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 10, 13), d2);
  const __m512d y01 = _mm512_permutex2var_pd(d0, _mm512_setr_epi64(1, 4, 7, 10, 13, 0, 0, 0), d1);
  ys = _mm512_permutex2var_pd(y01, _mm512_setr_epi64(0, 1, 2, 3, 4, 8, 11, 14), d2);
}

}  // namespace kestrum::detail

#endif
