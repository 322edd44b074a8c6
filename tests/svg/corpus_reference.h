// The document rsvg-convert draws as the corpus test's reference. The
// comparison is of where shapes are, so three things the import leaves out
// by design are taken out of the reference the same way for every file:
//  - text, images and foreign content the import warned it did not bring in;
//  - the root's width and height, where their proportions differ from the
//    viewBox's: the import's result is in viewBox units and places nothing
//    by the root's size, so the picture shows exactly the viewBox;
//  - how shading fades: a gradient with any stop that shows is drawn with
//    every stop opaque (the import gives a shape one colour, and a shadow
//    that fades to nothing at its edge is still the shape it fills).
// Nothing else changes, and a file that needs none of it is drawn as it is.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "svg_import.h"

namespace svg_corpus {

// Elements the import warns it leaves out by design: their local names.
inline const char* const kUnimported[] = {"text", "image", "flowRoot", "foreignObject"};

inline std::string_view localName(std::string_view name) {
  if (size_t colon = name.rfind(':'); colon != std::string_view::npos) {
    if (name.substr(0, colon) != "svg") return {};
    name.remove_prefix(colon + 1);
  }
  return name;
}

inline bool unimported(std::string_view name) {
  name = localName(name);
  return std::find(std::begin(kUnimported), std::end(kUnimported), name) != std::end(kUnimported);
}

inline bool warnedUnimported(const vexlo_shape::SvgImport& r) {
  return std::any_of(r.warnings.begin(), r.warnings.end(), [](const std::string& w) {
    for (const char* name : kUnimported)
      if (w.starts_with(std::string("<") + name + ">") || w.starts_with(std::string("<svg:") + name + ">")) return true;
    return false;
  });
}

// Every element under root, in document order, without recursion.
template <typename Visit>
void eachElement(pugi::xml_node root, Visit visit) {
  for (pugi::xml_node e = root; e;) {
    if (e.type() == pugi::node_element && visit(e) && e.first_child()) {
      e = e.first_child();
      continue;
    }
    while (e && e != root && !e.next_sibling()) e = e.parent();
    if (!e || e == root) break;
    e = e.next_sibling();
  }
}

// A stop's stop-opacity as written on it (style attribute first); 1 when unset.
inline double stopOpacity(pugi::xml_node stop) {
  double value = 1;
  std::sscanf(stop.attribute("stop-opacity").value(), "%lf", &value);
  std::string_view style = stop.attribute("style").value();
  if (size_t at = style.find("stop-opacity"); at != std::string_view::npos) {
    std::string rest(style.substr(at + 12));
    std::sscanf(rest.c_str(), " : %lf", &value);
  }
  return value;
}

// Makes every stop of gradients that show at all opaque; true when any changed.
inline bool opaqueShading(pugi::xml_node root) {
  bool changed = false;
  eachElement(root, [&](pugi::xml_node e) {
    std::string_view name = localName(e.name());
    if (name != "linearGradient" && name != "radialGradient") return true;
    std::vector<pugi::xml_node> stops;
    bool shows = false;
    for (pugi::xml_node s : e.children())
      if (localName(s.name()) == "stop") stops.push_back(s), shows = shows || stopOpacity(s) > 0;
    if (!shows) return false;
    for (pugi::xml_node s : stops) {
      if (stopOpacity(s) == 1) continue;
      s.remove_attribute("stop-opacity");
      pugi::xml_attribute style = s.attribute("style");
      if (!style) style = s.append_attribute("style");
      style.set_value((std::string(style.value()) + ";stop-opacity:1").c_str());
      changed = true;
    }
    return false;
  });
  return changed;
}

// Sets the root's size to its viewBox's where their proportions differ.
inline bool sizeFromViewBox(pugi::xml_node root) {
  double box[4], width = 0, height = 0;
  if (std::sscanf(root.attribute("viewBox").value(), "%lf%*[ ,]%lf%*[ ,]%lf%*[ ,]%lf", &box[0], &box[1], &box[2],
                  &box[3]) != 4 ||
      !(box[2] > 0) || !(box[3] > 0))
    return false;
  if (std::sscanf(root.attribute("width").value(), "%lf", &width) != 1 ||
      std::sscanf(root.attribute("height").value(), "%lf", &height) != 1 || !(width > 0) || !(height > 0))
    return false;
  if (std::fabs(width / height - box[2] / box[3]) <= 1e-3 * box[2] / box[3]) return false;
  root.attribute("width").set_value(std::to_string(box[2]).c_str());
  root.attribute("height").set_value(std::to_string(box[3]).c_str());
  return true;
}

// The reference document for text, or false when the file is drawn as it is.
inline bool prepareReference(const std::string& text, const vexlo_shape::SvgImport& r, std::string& out) {
  pugi::xml_document xml;
  // Kept whole (doctype, comments, processing instructions) so that rsvg
  // reads the copy as it reads the file.
  if (!xml.load_buffer(text.data(), text.size(), pugi::parse_full)) return false;
  pugi::xml_node root = xml.document_element();
  bool changed = false;
  if (warnedUnimported(r)) {
    std::vector<pugi::xml_node> doomed;
    eachElement(root, [&](pugi::xml_node e) {
      if (!unimported(e.name())) return true;
      doomed.push_back(e);
      return false;
    });
    for (pugi::xml_node e : doomed) e.parent().remove_child(e);
    changed = !doomed.empty();
  }
  changed = sizeFromViewBox(root) || changed;
  changed = opaqueShading(root) || changed;
  if (!changed) return false;
  std::ostringstream s;
  xml.save(s, "", pugi::format_raw);
  out = s.str();
  return true;
}

}  // namespace svg_corpus
