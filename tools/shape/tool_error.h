// How the tool reports failure: one line on standard error, and the exit
// status that tells a file problem (1) from wrong usage (2).
#pragma once

#include <stdexcept>
#include <string>

namespace vexlo_shape {

inline constexpr int kExitFileError = 1;
inline constexpr int kExitUsage = 2;

// Thrown by the pieces, caught once in main and printed as
// "vexlo-shape: WHERE: reason" (or "vexlo-shape: reason" without a where).
struct ToolError : std::runtime_error {
  std::string where;
  int exitStatus;
  ToolError(std::string where_, const std::string& reason, int status)
      : std::runtime_error(reason), where(std::move(where_)), exitStatus(status) {}
};

}  // namespace vexlo_shape
