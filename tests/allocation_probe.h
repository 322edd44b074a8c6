// Replaces the program's operator new and delete (in allocation_probe.cpp,
// linked into a test program) so that a test can watch allocations and make
// the large ones fail: a throwing new then throws std::bad_alloc and a
// nothrow new gives null, as when memory runs out.
#pragma once

#include <cstddef>

namespace allocation_probe {

// From now on every allocation of at least bytes fails; 0 lets all succeed.
void failFrom(size_t bytes);

// The largest allocation asked for since the last reset, failed or not.
size_t largest();
void resetLargest();

// How many allocations failed since failFrom last set a size.
int refusals();

// Fails large allocations while it lives, as failFrom does.
struct FailingFrom {
  explicit FailingFrom(size_t bytes) { failFrom(bytes); }
  ~FailingFrom() { failFrom(0); }
  FailingFrom(const FailingFrom&) = delete;
  FailingFrom& operator=(const FailingFrom&) = delete;
};

}  // namespace allocation_probe
