// The spare memory: MemAvailable from /proc/meminfo (the kernel's own
// estimate of what can be given out without swapping) and RLIMIT_AS.
#include "spare_memory.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vexlo_shape {
namespace {

size_t availableFromMeminfo() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (f == nullptr) return SIZE_MAX;
  char line[256];
  size_t bytes = SIZE_MAX;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long kib = 0;
    if (std::strncmp(line, "MemAvailable:", 13) == 0 && std::sscanf(line + 13, "%llu", &kib) == 1) {
      bytes = kib > SIZE_MAX / 1024 ? SIZE_MAX : static_cast<size_t>(kib) * 1024;
      break;
    }
  }
  std::fclose(f);
  return bytes;
}

}  // namespace

size_t spareMemoryBytes() {
  size_t bytes = availableFromMeminfo();
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < bytes)
    bytes = static_cast<size_t>(limit.rlim_cur);
  return bytes;
}

}  // namespace vexlo_shape
