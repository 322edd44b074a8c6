// How much memory the tool may use without the machine running out: the
// kernel lets a process reserve far more than it can back, and ends it
// later when the pages are touched, so a size that would not fit is better
// found before the work starts.
#pragma once

#include <cstddef>

namespace vexlo_shape {

// The smaller of the memory the system reports available and this
// process's address-space limit; SIZE_MAX when neither can be read.
size_t spareMemoryBytes();

}  // namespace vexlo_shape
