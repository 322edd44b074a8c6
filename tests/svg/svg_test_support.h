// Small helpers the SVG feature tests share: a document around a body, the
// import with default options, and a readable vertex list for messages.
#pragma once

#include <sstream>
#include <string>

#include "svg_import.h"

namespace svg_test {

inline std::string document(const std::string& body, const std::string& rootAttributes = "viewBox=\"0 0 100 100\"") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " + rootAttributes +
         ">" + body + "</svg>";
}

inline vexlo_shape::SvgImport import(const std::string& text, const std::string& onlyId = "") {
  vexlo_shape::SvgImportOptions options;
  options.onlyId = onlyId;
  return vexlo_shape::importSvg(text, options);
}

inline std::string describe(const vexlo_shape::SvgImport& r) {
  std::ostringstream s;
  for (const auto& v : r.vertices) s << "(" << v.x << ", " << v.y << ", " << std::hex << v.colour << std::dec << ") ";
  for (const auto& w : r.warnings) s << "\n  warning: " << w;
  return s.str();
}

inline bool warned(const vexlo_shape::SvgImport& r, const std::string& text) {
  for (const auto& w : r.warnings)
    if (w.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace svg_test
