// Option values shared by `trace` and `simplify`, and the names of the
// numbered files `trace --each` writes.
#pragma once

#include <cstddef>
#include <string>

namespace vexlo_shape {

// A distance of 0 or more; "inf" (or "infinity") asks for as few vertices
// as the simplifier's other rules allow. NaN, a negative number or text
// that is no number throws ToolError (exit 2) naming the option.
double parseDistance(const std::string& text, const std::string& option);

// OUTPUT with "-N" before its extension: ship.poly gives ship-3.poly, a
// name without an extension (or with only a leading dot) gets "-3" at its
// end. The extension is what follows the last dot of the last path part.
std::string numberedName(const std::string& output, size_t number);

}  // namespace vexlo_shape
