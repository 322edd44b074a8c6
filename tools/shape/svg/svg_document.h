// What the walk needs to know about the whole document before it starts:
// elements by id (for references and paint servers) and the style sheets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "svg_css.h"

namespace vexlo_shape::svg {

struct Document {
  std::unordered_map<std::string_view, pugi::xml_node> ids;  // the first element of each id
  StyleSheet sheet;
  size_t elements = 0;

  pugi::xml_node byId(std::string_view id) const {
    auto it = ids.find(id);
    return it == ids.end() ? pugi::xml_node() : it->second;
  }
};

// One pass over the tree; reasons for sheet rules dropped go to why.
void indexDocument(pugi::xml_node root, Document& document, std::vector<std::string>& why);

// The id an href names ("#id" in href or xlink:href); empty when there is
// none or it points into another file.
std::string_view referencedId(pugi::xml_node element);

}  // namespace vexlo_shape::svg
