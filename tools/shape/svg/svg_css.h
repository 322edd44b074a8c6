// Style sheets as SVG documents carry them in <style> elements: rules of
// selectors (type, class, id, universal and attribute selectors,
// :first-child, descendant, child and sibling combinators) and
// declarations, and the declarations of a style attribute. The text read
// stays owned here; the parsed pieces point into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

namespace vexlo_shape::svg {

struct Declaration {
  std::string_view name;
  std::string_view value;
  bool important = false;
};

// Splits "name: value; name: value !important" into declarations; a
// declaration with no colon or no name is dropped, as CSS does.
void parseDeclarations(std::string_view text, std::vector<Declaration>& out);

struct AttributeTest {
  std::string_view name;
  char op = 0;  // 0: present; '=', '~' (word), '|' (prefix-), '^', '$', '*'
  std::string_view value;
};

struct Compound {
  std::string_view type;  // empty: any element
  std::string_view id;
  std::vector<std::string_view> classes;
  std::vector<AttributeTest> attributes;
  bool firstChild = false;
};

struct Selector {
  std::vector<Compound> compounds;   // left to right
  std::vector<char> combinators;     // between compounds[i] and [i + 1]: ' ', '>', '+', '~'
  uint32_t specificity = 0;          // ids, then classes, attributes and pseudo-classes, then types
};

struct Rule {
  Selector selector;
  uint32_t firstDeclaration = 0;
  uint32_t declarationCount = 0;
  uint32_t order = 0;  // document order, the last tie-breaker
};

// The document's sheets together. Matching is bounded: after a budget of
// selector steps, or past a number of rules, the rest is ignored and the
// sheet says so once.
class StyleSheet {
 public:
  static constexpr size_t kMaxRules = 10000;
  static constexpr size_t kMaxCompounds = 32;
  static constexpr uint64_t kMatchBudget = 50'000'000;

  // Adds a <style> element's text. Gives reasons for what was dropped
  // (unsupported at-rules, selectors, the rule cap), at most a few.
  void add(std::string_view text, std::vector<std::string>& why);

  bool empty() const { return rules_.empty(); }

  // The declarations that apply to the element, lowest precedence first:
  // normal ones by specificity then order, then (from firstImportant on)
  // the !important ones.
  void matching(pugi::xml_node element, std::vector<const Declaration*>& out, size_t& firstImportant) const;

  // Set once matching has run out of its budget.
  bool exhausted() const { return exhausted_; }

 private:
  bool matches(const Selector& s, size_t index, pugi::xml_node e) const;
  bool matchesCompound(const Compound& c, pugi::xml_node e) const;

  std::deque<std::string> texts_;
  std::vector<Declaration> declarations_;
  std::vector<Rule> rules_;
  std::unordered_map<std::string_view, std::vector<uint32_t>> byId_, byClass_, byType_;
  std::vector<uint32_t> universal_;
  bool capped_ = false;
  mutable uint64_t steps_ = 0;
  mutable bool exhausted_ = false;
  mutable std::vector<uint32_t> candidates_;
};

// An element's name without an "svg:" prefix.
std::string_view localName(pugi::xml_node e);

}  // namespace vexlo_shape::svg
