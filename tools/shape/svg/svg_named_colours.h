// CSS's named colours (the 147 names of CSS Color 4 and their grey/gray
// spellings), looked up without regard to case.
#pragma once

#include <cstdint>
#include <string_view>

namespace vexlo_shape::svg {

// 0x00RRGGBB of a named colour; false when the name is not one.
bool namedColour(std::string_view name, uint32_t& rgb);

}  // namespace vexlo_shape::svg
