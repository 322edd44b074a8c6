// The pass walks the tree without recursion (pugixml's own traversal would
// recurse as deep as the document nests).
#include "svg_document.h"

namespace vexlo_shape::svg {

namespace {

bool isStyleSheet(pugi::xml_node e) {
  if (localName(e) != "style") return false;
  std::string_view type = e.attribute("type").value();
  // pugixml gives an empty string for a missing attribute, so a style element with no type counts
  // as CSS.
  return type.empty() || type == "text/css";
}

// Joins the direct text and CDATA children in document order, since a comment or CDATA section
// splits one sheet into several nodes.
std::string textOf(pugi::xml_node e) {
  std::string text;
  for (pugi::xml_node c : e.children())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
  return text;
}

}  // namespace

void indexDocument(pugi::xml_node root, Document& document, std::vector<std::string>& why) {
  pugi::xml_node e = root;
  while (e) {
    if (e.type() == pugi::node_element) {
      ++document.elements;
      // emplace leaves an existing entry alone, so the first element wins a duplicate id. The key
      // views the XML tree's own text, so that tree must outlive the document's index.
      if (pugi::xml_attribute id = e.attribute("id")) document.ids.emplace(std::string_view(id.value()), e);
      if (isStyleSheet(e)) document.sheet.add(textOf(e), why);
    }
    if (e.first_child() && e.type() == pugi::node_element) {
      e = e.first_child();
      continue;
    }
    while (e && e != root && !e.next_sibling()) e = e.parent();
    // Climbing stops at root, so siblings of root are never visited, and a root without children
    // ends the pass here.
    if (!e || e == root) break;
    e = e.next_sibling();
  }
}

std::string_view referencedId(pugi::xml_node element) {
  pugi::xml_attribute a = element.attribute("href");
  if (!a) a = element.attribute("xlink:href");
  std::string_view href = a.value();
  while (!href.empty() && (href.front() == ' ' || href.front() == '\n' || href.front() == '\t')) href.remove_prefix(1);
  while (!href.empty() && (href.back() == ' ' || href.back() == '\n' || href.back() == '\t')) href.remove_suffix(1);
  // A lone "#" names nothing, and "other.svg#a" fails the first-character test.
  if (href.size() < 2 || href.front() != '#') return {};
  return href.substr(1);
}

}  // namespace vexlo_shape::svg
