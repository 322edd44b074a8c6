// Every form of operator new and delete the tests' code uses, over malloc
// and free, with a size above which allocations fail. Delete is replaced
// too, so that new and delete always pair up (the sanitizers check that).
#include "allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> failAt{0};
std::atomic<size_t> largestSeen{0};
std::atomic<int> refused{0};

void* allocate(size_t bytes) {
  size_t seen = largestSeen.load(std::memory_order_relaxed);
  while (bytes > seen && !largestSeen.compare_exchange_weak(seen, bytes, std::memory_order_relaxed)) {
  }
  const size_t limit = failAt.load(std::memory_order_relaxed);
  if (limit != 0 && bytes >= limit) {
    ++refused;
    return nullptr;
  }
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* allocateOrThrow(size_t bytes) {
  void* p = allocate(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace allocation_probe {

void failFrom(size_t bytes) {
  failAt.store(bytes);
  refused.store(0);
}
int refusals() { return refused.load(); }
size_t largest() { return largestSeen.load(); }
void resetLargest() { largestSeen.store(0); }

}  // namespace allocation_probe

void* operator new(size_t bytes) { return allocateOrThrow(bytes); }
void* operator new[](size_t bytes) { return allocateOrThrow(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
