// Compressed SVG (.svgz): a gzip stream around the document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexlo_shape::svg {

// Unpacked documents larger than this are refused, so that a small file
// cannot unpack into gigabytes.
inline constexpr size_t kMaxUnpackedSize = size_t{128} << 20;

// True when the bytes start as a gzip stream does.
bool isGzip(std::string_view bytes);

// Unpacks a gzip stream (several members one after another too). False,
// with the reason, for a damaged or truncated stream or one that unpacks
// past kMaxUnpackedSize.
bool gunzip(std::string_view packed, std::string& out, std::string& why);

}  // namespace vexlo_shape::svg
