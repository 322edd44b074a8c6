// The sheet parser follows CSS's error handling where it matters for real
// files: a rule with a selector it cannot read is dropped whole, at-rules
// are skipped with their blocks, comments and the HTML comment markers
// some editors wrap sheets in are ignored. Rules are filed under the key of
// their rightmost compound (id, else a class, else the type), so an element
// looks at only the rules that could match it.
#include "svg_css.h"

#include <algorithm>

#include "svg_numbers.h"

namespace vexlo_shape::svg {

namespace {

// Bytes from 0x80 up count as name characters, so a UTF-8 name is taken whole without being
// decoded.
bool isIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::string withoutComments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "/*") == 0) {
      size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      i = end + 2;
      out += ' ';
    } else if (text.compare(i, 4, "<!--") == 0) {
      i += 4;
    } else if (text.compare(i, 3, "-->") == 0) {
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Moves s past the longest run of name characters and returns that run as a view into the same
// text. An empty result means there was no name, and s has not moved.
std::string_view ident(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && isIdentChar(s[n])) ++n;
  std::string_view id = s.substr(0, n);
  s.remove_prefix(n);
  return id;
}

void skipWs(std::string_view& s) {
  while (!s.empty() && isSvgSpace(s.front())) s.remove_prefix(1);
}

// Expects s to start at '[' and leaves it just after ']'. On failure s may be partly consumed,
// which does no harm because the caller then gives up the whole selector. A bare [name] returns
// with op untouched.
bool parseAttributeTest(std::string_view& s, AttributeTest& test) {
  s.remove_prefix(1);  // '['
  skipWs(s);
  test.name = ident(s);
  if (test.name.empty()) return false;
  skipWs(s);
  if (!s.empty() && s.front() == ']') {
    s.remove_prefix(1);
    return true;
  }
  if (s.empty()) return false;
  if (s.front() == '=') {
    test.op = '=';
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[1] == '=' && std::string_view("~|^$*").find(s.front()) != std::string_view::npos) {
    test.op = s.front();
    s.remove_prefix(2);
  } else {
    return false;
  }
  skipWs(s);
  if (!s.empty() && (s.front() == '"' || s.front() == '\'')) {
    size_t close = s.find(s.front(), 1);
    if (close == std::string_view::npos) return false;
    // A quoted value may be empty or hold spaces and brackets; an unquoted one must be a non-empty
    // name.
    test.value = s.substr(1, close - 1);
    s.remove_prefix(close + 1);
  } else {
    test.value = ident(s);
    if (test.value.empty()) return false;
  }
  skipWs(s);
  if (s.empty() || s.front() != ']') return false;
  s.remove_prefix(1);
  return true;
}

// One complex selector; false when it uses something not understood.
bool parseSelector(std::string_view s, Selector& out) {
  // Attribute tests and :first-child are counted as classes, and '*' adds nothing.
  uint32_t ids = 0, classes = 0, types = 0;
  s = trimSpaces(s);
  if (s.empty()) return false;
  while (!s.empty()) {
    Compound c;
    bool any = false;
    if (s.front() == '*') {
      s.remove_prefix(1);
      any = true;
    } else if (isIdentChar(s.front())) {
      c.type = ident(s);
      if (size_t bar = c.type.find('|'); bar != std::string_view::npos) c.type = c.type.substr(bar + 1);
      ++types;
      any = true;
    }
    while (!s.empty()) {
      char k = s.front();
      if (k == '.' || k == '#') {
        s.remove_prefix(1);
        std::string_view name = ident(s);
        if (name.empty()) return false;
        if (k == '.') c.classes.push_back(name), ++classes;
        else c.id = name, ++ids;
      } else if (k == '[') {
        AttributeTest test;
        if (!parseAttributeTest(s, test)) return false;
        c.attributes.push_back(test);
        ++classes;
      } else if (k == ':') {
        s.remove_prefix(1);
        std::string_view name = ident(s);
        if (name != "first-child") return false;  // states, pseudo-elements, :not(): not read
        c.firstChild = true;
        ++classes;
      } else {
        break;
      }
      any = true;
    }
    // Text such as "> a" arrives here with nothing read. Accepting it would store an empty
    // compound, which matchesCompound lets match every element.
    if (!any) return false;
    out.compounds.push_back(std::move(c));
    // The limit also bounds how deep matches can recurse, since it goes one level down per
    // compound.
    if (out.compounds.size() > StyleSheet::kMaxCompounds) return false;
    // The space has to be noted before it is skipped, because it is itself the descendant
    // combinator unless a symbol follows: "a b" stores ' ', "a > b" stores '>'.
    bool space = !s.empty() && isSvgSpace(s.front());
    skipWs(s);
    if (s.empty()) break;
    char combinator = ' ';
    if (s.front() == '>' || s.front() == '+' || s.front() == '~') {
      combinator = s.front();
      s.remove_prefix(1);
      skipWs(s);
    } else if (!space) {
      return false;
    }
    // A combinator with nothing after it is refused, so combinators always holds one entry fewer
    // than compounds. matches relies on this when it reads combinators[index - 1].
    if (s.empty()) return false;
    out.combinators.push_back(combinator);
  }
  // One byte per kind lets a plain integer comparison rank ids over classes over types: "g .a.b"
  // gives 0x000201, below a lone "#x" at 0x010000. The cap of 255 stops a long selector from
  // carrying into the next byte.
  out.specificity = std::min(ids, 255u) << 16 | std::min(classes, 255u) << 8 | std::min(types, 255u);
  return true;
}

// The end of a block that starts at s[open] == '{', nested blocks and
// strings inside it skipped; npos when it never closes.
size_t blockEnd(std::string_view s, size_t open) {
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      size_t close = s.find(c, i + 1);
      // An unclosed quote counts as an unclosed block, so add takes the rest of the sheet as a
      // rule's body.
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

// Compares whole words, so "big" is not found in "bigger". An empty word never matches.
bool hasWord(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    while (!list.empty() && isSvgSpace(list.front())) list.remove_prefix(1);
    size_t n = 0;
    while (n < list.size() && !isSvgSpace(list[n])) ++n;
    if (n > 0 && list.substr(0, n) == word) return true;
    list.remove_prefix(n);
  }
  return false;
}

}  // namespace

// Only the svg: prefix is dropped, so an element with another prefix keeps it and does not match a
// plain type selector. The view points at the node's own name and lasts no longer than that.
std::string_view localName(pugi::xml_node e) {
  std::string_view name = e.name();
  if (name.substr(0, 4) == "svg:") name.remove_prefix(4);
  return name;
}

// Appends to out without clearing it, which lets add keep the declarations of all rules in one
// array. Names and values are views into text, so the text must outlive them. A piece with no
// colon or no name is passed over and the rest still count.
void parseDeclarations(std::string_view text, std::vector<Declaration>& out) {
  while (!text.empty()) {
    // A semicolon inside parentheses or quotes (a url) does not end it.
    size_t end = 0;
    int depth = 0;
    char quote = 0;
    for (; end < text.size(); ++end) {
      char c = text[end];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        // Held at zero, since a stray ')' would otherwise take the depth negative and no later
        // semicolon would end a declaration.
        depth = std::max(0, depth - 1);
      } else if (c == ';' && depth == 0) {
        break;
      }
    }
    std::string_view one = text.substr(0, end);
    text = end < text.size() ? text.substr(end + 1) : std::string_view();
    size_t colon = one.find(':');
    if (colon == std::string_view::npos) continue;
    Declaration d;
    d.name = trimSpaces(one.substr(0, colon));
    d.value = trimSpaces(one.substr(colon + 1));
    if (d.name.empty()) continue;
    // "red ! important" gives the value "red" with the flag set. Any other word after the last '!'
    // leaves the value as written.
    if (size_t bang = d.value.rfind('!'); bang != std::string_view::npos) {
      if (trimSpaces(d.value.substr(bang + 1)) == "important") {
        d.important = true;
        d.value = trimSpaces(d.value.substr(0, bang));
      }
    }
    out.push_back(d);
  }
}

// May be called once per sheet. Rules are numbered on across calls, so at equal specificity a
// later sheet wins over an earlier one.
void StyleSheet::add(std::string_view raw, std::vector<std::string>& why) {
  if (capped_) return;
  // Selector names, declaration values and the keys of the lookup maps are all views into this
  // stored copy, so it must stay unmoved and unchanged for as long as the rules are in use.
  const std::string& text = texts_.emplace_back(withoutComments(raw));
  std::string_view s = text;
  size_t reasons = 0;
  auto reason = [&](std::string line) {
    // At most three reasons are reported per sheet; the message about too many rules goes to why
    // directly and is not counted.
    if (reasons++ < 3) why.push_back(std::move(line));
  };
  while (true) {
    size_t start = 0;
    while (start < s.size() && isSvgSpace(s[start])) ++start;
    s.remove_prefix(start);
    if (s.empty()) break;
    size_t open = s.find('{');
    if (s.front() == '@') {
      // An at-rule: up to its semicolon, or its whole block.
      size_t semi = s.find(';');
      // A semicolon before any brace means the at-rule has no block. It is skipped without a
      // reason being given.
      if (semi != std::string_view::npos && (open == std::string_view::npos || semi < open)) {
        s.remove_prefix(semi + 1);
        continue;
      }
      size_t end = open == std::string_view::npos ? std::string_view::npos : blockEnd(s, open);
      reason("style sheet rule " + std::string(trimSpaces(s.substr(0, std::min<size_t>(open, 40)))) + " not applied");
      if (end == std::string_view::npos) break;
      s.remove_prefix(end + 1);
      continue;
    }
    if (open == std::string_view::npos) break;
    size_t end = blockEnd(s, open);
    std::string_view selectors = s.substr(0, open);
    const std::string_view selectorText = trimSpaces(selectors);
    // A block that never closes runs to the end of the sheet and its rule still applies. s is
    // moved on before the selectors are read, so dropping the rule below continues with the next
    // one.
    std::string_view block = end == std::string_view::npos ? s.substr(open + 1) : s.substr(open + 1, end - open - 1);
    s = end == std::string_view::npos ? std::string_view() : s.substr(end + 1);

    std::vector<Selector> parsed;
    bool good = true;
    while (good && !selectors.empty()) {
      // A comma inside brackets belongs to an attribute value, so [a="x,y"] stays one selector.
      size_t comma = 0;
      int bracket = 0;
      for (; comma < selectors.size(); ++comma) {
        if (selectors[comma] == '[') ++bracket;
        else if (selectors[comma] == ']') --bracket;
        else if (selectors[comma] == ',' && bracket == 0) break;
      }
      Selector one;
      good = parseSelector(selectors.substr(0, comma), one);
      parsed.push_back(std::move(one));
      selectors = comma < selectors.size() ? selectors.substr(comma + 1) : std::string_view();
    }
    if (!good) {
      reason("style sheet selector \"" + std::string(selectorText.substr(0, 40)) +
             "\" not understood; its rule is not applied");
      continue;
    }
    // The run is kept as an index and a count because the array can move as it grows. Selectors in
    // a list share it: ".a, .b {fill: red; stroke: none}" makes two rules over the same two
    // declarations.
    uint32_t first = static_cast<uint32_t>(declarations_.size());
    parseDeclarations(block, declarations_);
    uint32_t count = static_cast<uint32_t>(declarations_.size()) - first;
    for (Selector& selector : parsed) {
      if (rules_.size() >= kMaxRules) {
        // Rules filed so far stay in force, and later calls to add return at once.
        capped_ = true;
        why.push_back("style sheets hold more than " + std::to_string(kMaxRules) + " rules; the rest are not applied");
        return;
      }
      uint32_t index = static_cast<uint32_t>(rules_.size());
      // One key is enough: an element that matches must carry every class of the compound, so it
      // is sure to look under the first. The key refers into selector, so the filing has to happen
      // before selector is moved into rules_.
      const Compound& key = selector.compounds.back();
      if (!key.id.empty()) byId_[key.id].push_back(index);
      else if (!key.classes.empty()) byClass_[key.classes.front()].push_back(index);
      else if (!key.type.empty()) byType_[key.type].push_back(index);
      else universal_.push_back(index);
      rules_.push_back({std::move(selector), first, count, index});
    }
  }
}

// Parts the selector left out are not tested, so "*" matches any element. Each call costs one
// step; once the budget is spent exhausted_ is set, and while it is set matching returns an empty
// list.
bool StyleSheet::matchesCompound(const Compound& c, pugi::xml_node e) const {
  if (++steps_ > kMatchBudget) {
    exhausted_ = true;
    return false;
  }
  if (!c.type.empty() && localName(e) != c.type) return false;
  if (!c.id.empty() && std::string_view(e.attribute("id").value()) != c.id) return false;
  if (!c.classes.empty()) {
    std::string_view list = e.attribute("class").value();
    for (std::string_view name : c.classes)
      if (!hasWord(list, name)) return false;
  }
  for (const AttributeTest& t : c.attributes) {
    // The name is a view into the sheet with no terminator of its own, and pugixml wants a
    // terminated string, hence the copy.
    pugi::xml_attribute a = e.attribute(std::string(t.name).c_str());
    if (!a) return false;
    std::string_view v = a.value();
    bool ok = true;
    switch (t.op) {
      case '=': ok = v == t.value; break;
      case '~': ok = hasWord(v, t.value); break;
      // "en" matches "en" and "en-GB" but not "english". The size test keeps the index of the '-'
      // in range.
      case '|': ok = v == t.value || (v.size() > t.value.size() && v.starts_with(t.value) && v[t.value.size()] == '-'); break;
      // Every string starts with, ends with and contains the empty string, so an empty value is
      // ruled out here and in the next two cases.
      case '^': ok = !t.value.empty() && v.starts_with(t.value); break;
      case '$': ok = !t.value.empty() && v.ends_with(t.value); break;
      case '*': ok = !t.value.empty() && v.find(t.value) != std::string_view::npos; break;
      default: break;
    }
    if (!ok) return false;
  }
  if (c.firstChild) {
    // Text and comments before the element do not count, only elements do.
    pugi::xml_node before = e.previous_sibling();
    while (before && before.type() != pugi::node_element) before = before.previous_sibling();
    if (before) return false;
  }
  return true;
}

// Right to left: compounds[index] against e, then the rest against the
// elements its combinator reaches. Descendant and sibling combinators try
// every candidate; the step budget bounds the worst case.
bool StyleSheet::matches(const Selector& s, size_t index, pugi::xml_node e) const {
  // Called first with the last compound; getting past index 0 means the whole chain has been met.
  if (exhausted_ || !matchesCompound(s.compounds[index], e)) return false;
  if (index == 0) return true;
  char combinator = s.combinators[index - 1];
  auto isElement = [](pugi::xml_node n) { return n.type() == pugi::node_element; };
  if (combinator == '>' || combinator == ' ') {
    // The walk ends at the document node above the root, which is not an element.
    for (pugi::xml_node up = e.parent(); up && isElement(up); up = up.parent()) {
      if (matches(s, index - 1, up)) return true;
      // '>' gets a single try at the parent, while ' ' goes on upwards. For "g > a rect", an a
      // whose parent is not g fails, yet an a further up may still match.
      if (combinator == '>' || exhausted_) return false;
    }
    return false;
  }
  for (pugi::xml_node before = e.previous_sibling(); before; before = before.previous_sibling()) {
    // Text and comments between siblings are stepped over, so '+' tests the nearest element before
    // this one.
    if (!isElement(before)) continue;
    if (matches(s, index - 1, before)) return true;
    if (combinator == '+' || exhausted_) return false;
  }
  return false;
}

// Gathers the rules filed under the element's id, classes and type plus the universal ones, sorts
// them weakest first and keeps those that match. Applied in order, out lets the strongest
// declaration win; entries from firstImportant on are the important ones. The pointers go into
// declarations_, so a later add can invalidate them. Although const, the method writes candidates_
// and the step count, so one sheet must not be matched from two threads at once.
void StyleSheet::matching(pugi::xml_node e, std::vector<const Declaration*>& out, size_t& firstImportant) const {
  out.clear();
  firstImportant = 0;
  if (rules_.empty() || exhausted_) return;
  candidates_.clear();
  auto gather = [&](const std::unordered_map<std::string_view, std::vector<uint32_t>>& map, std::string_view key) {
    if (key.empty()) return;
    auto it = map.find(key);
    if (it != map.end()) candidates_.insert(candidates_.end(), it->second.begin(), it->second.end());
  };
  gather(byId_, e.attribute("id").value());
  std::string_view classes = e.attribute("class").value();
  while (!classes.empty()) {
    while (!classes.empty() && isSvgSpace(classes.front())) classes.remove_prefix(1);
    size_t n = 0;
    while (n < classes.size() && !isSvgSpace(classes[n])) ++n;
    gather(byClass_, classes.substr(0, n));
    classes.remove_prefix(n);
  }
  gather(byType_, localName(e));
  candidates_.insert(candidates_.end(), universal_.begin(), universal_.end());
  // A class named twice in the attribute files its rules twice.
  std::sort(candidates_.begin(), candidates_.end(), [&](uint32_t a, uint32_t b) {
    const Rule &x = rules_[a], &y = rules_[b];
    // Order is unique to a rule, so only copies of the same index compare equal. They end up side
    // by side, as std::unique needs.
    return x.selector.specificity != y.selector.specificity ? x.selector.specificity < y.selector.specificity
                                                            : x.order < y.order;
  });
  candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
  // Sorting and visiting candidates is charged as work too, on top of the step each compound test
  // costs.
  steps_ += candidates_.size();
  size_t matched = 0;
  for (uint32_t index : candidates_) {
    const Rule& rule = rules_[index];
    if (!matches(rule.selector, rule.selector.compounds.size() - 1, e)) continue;
    // Matches are packed to the front in place. matched never passes the read position, so no
    // unread candidate is overwritten.
    candidates_[matched++] = index;
  }
  candidates_.resize(matched);
  // Two passes put importance above specificity: with "#b {fill: blue}" and ".a {fill: red
  // !important}" both matching, out holds blue then red, and firstImportant is 1.
  for (bool important : {false, true}) {
    if (important) firstImportant = out.size();
    for (uint32_t index : candidates_) {
      const Rule& rule = rules_[index];
      for (uint32_t i = 0; i < rule.declarationCount; ++i) {
        const Declaration& d = declarations_[rule.firstDeclaration + i];
        if (d.important == important) out.push_back(&d);
      }
    }
  }
}

}  // namespace vexlo_shape::svg
