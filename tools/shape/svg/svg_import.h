// SVG to shape: the vertices an SVG document's drawing elements make, in
// the document's user units (the coordinates its root viewBox is written
// in, every transform applied; the root's width and height are not), y
// downwards. Each subpath starts with a pen-up vertex; a closed subpath ends
// on its first point; curves and arcs are flattened to within a tolerance.
// <use> references, <symbol> and nested <svg> viewports are followed; styles
// are resolved as SVG resolves them (style sheets included), and elements
// that paint nothing are left out. Clip paths made of shapes cut the outline
// to the edge of what is painted (svg_clip_geometry.h). A gzip-compressed
// document (.svgz) is read as well.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/kestrum.h"

namespace vexlo_shape {

struct SvgImportOptions {
  double tolerance = 0.25;           // largest distance of a flattened curve from the true one, in user units
  uint32_t fallbackColour = 0xFFFFFFFF;  // 0xAARRGGBB for pattern paints, which have no one colour
  std::string onlyId;                // when set, only this element and its content (with its ancestors' styles and transforms)
};

struct SvgImport {
  bool ok = false;                       // false: the document could not be read at all (see error)
  std::string error;                     // why, in one line, when not ok
  std::vector<std::string> warnings;     // one line for each element skipped or repaired
  std::vector<kestrum::Vertex> vertices;  // in document order
  size_t drawn = 0;                      // elements that made vertices
  size_t leftOut = 0;                    // elements (or hidden groups) left out because they paint nothing
};

// Reads an SVG document. Never throws; the work and the memory it takes are
// bounded by a small multiple of the input's size (references expand to a
// bounded number of elements and vertices).
SvgImport importSvg(std::string_view document, const SvgImportOptions& options);

}  // namespace vexlo_shape
