// A small JSON reader for the tests: enough to read back what the tool
// prints (objects, arrays, strings with simple escapes, numbers read with
// std::from_chars so they come back exactly, true, false, null). A reading
// that fails leaves ok false.
#pragma once

#include <charconv>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace shape_tool_test {

// One value of whichever kind; kind tells which of the members below holds it, and the others keep
// their defaults.
struct Json {
  enum Kind { null, boolean, number, string, array, object } kind = null;
  bool flag = false;
  double value = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;
  // A key that is absent, or a lookup on something that is no object, gives a shared null value.
  // Lookups can therefore be chained without checks, and they add nothing to the map.
  const Json& operator[](const std::string& key) const {
    static const Json missing;
    const auto it = fields.find(key);
    return it == fields.end() ? missing : it->second;
  }
};

class JsonReader {
 public:
  // Keeps a view, not a copy, so the text must outlive the reader.
  explicit JsonReader(std::string_view text) : s_(text) {}
  // Once false it stays false. Check it after document(), because a failed reading still returns a
  // partial value.
  bool ok = true;

  // Call it once per reader, since the position is not reset. Anything but blanks after the value
  // is an error.
  Json document() {
    Json j = value();
    blanks();
    if (i_ != s_.size()) ok = false;
    return j;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;

  void blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  bool eat(char c) {
    blanks();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Skips no blanks, as value() has done so already. The position moves on a match alone, so
  // several words can be tried in turn.
  bool word(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  std::string stringBody() {
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      // The character after a backslash is taken here, so an escaped quote does not end the
      // string. Quotes and backslashes stand for themselves.
      if (c == '\\' && i_ < s_.size()) {
        c = s_[i_++];
        if (c == 'n') c = '\n';
        else if (c == 't') c = '\t';
        else if (c == 'u' && i_ + 4 <= s_.size()) {
          c = static_cast<char>(std::stoi(std::string(s_.substr(i_, 4)), nullptr, 16));
          i_ += 4;
        }
      }
      out += c;
    }
    if (i_ >= s_.size()) ok = false;
    // Steps over the closing quote. If the text ended without one, the position goes past the end,
    // which the bounds checks elsewhere allow for.
    ++i_;
    return out;
  }
  Json value() {
    Json j;
    blanks();
    if (i_ >= s_.size()) {
      ok = false;
      return j;
    }
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      j.kind = Json::object;
      if (eat('}')) return j;
      do {
        // A trailing comma fails here: after {"a":1, the next thing must be a quote.
        if (!eat('"')) {
          ok = false;
          return j;
        }
        std::string key = stringBody();
        if (!eat(':')) ok = false;
        j.fields[key] = value();
      } while (ok && eat(','));
      if (!eat('}')) ok = false;
    } else if (c == '[') {
      ++i_;
      j.kind = Json::array;
      if (eat(']')) return j;
      do j.items.push_back(value());
      while (ok && eat(','));
      if (!eat(']')) ok = false;
    } else if (c == '"') {
      ++i_;
      j.kind = Json::string;
      j.text = stringBody();
    } else if (word("true")) {
      j.kind = Json::boolean;
      j.flag = true;
    } else if (word("false")) {
      j.kind = Json::boolean;
    } else if (word("null")) {
      j.kind = Json::null;
    } else {
      j.kind = Json::number;
      // If no number starts here, r.ptr is the starting point: the position stays put and ok turns
      // false, which ends the enclosing loops.
      const auto r = std::from_chars(s_.data() + i_, s_.data() + s_.size(), j.value);
      if (r.ec != std::errc()) ok = false;
      i_ = static_cast<size_t>(r.ptr - s_.data());
    }
    return j;
  }
};

}  // namespace shape_tool_test
