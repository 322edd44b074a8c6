#include "soak_answers.h"

namespace vexlo_soak {
namespace {

// Names a save can make; a small set, so that loads and saves meet the same
// files again and saves replace files that exist.
const std::vector<std::string> kShapeNames = {
    "a.poly", "b.poly", "shape one.poly", "x.y.z", "UPPER.POLY", "sub/inner.poly", ".hidden.poly",
    "dots...", "trail  ", "it's", "tab\tname", "-dash", "sub/deeper/far.poly", "9",
};

// Names no save can write: a folder that is missing, folders, the root.
const std::vector<std::string> kUnwritable = {
    "missing/dir/x.poly", "sub", "sub/", ".", "./", "/", "nowhere/", "sub/deeper", "sub/missing/y",
};

std::string repeated(const std::string& unit, size_t length) {
  std::string s;
  while (s.size() < length) s += unit;
  s.resize(length);
  return s;
}

// The ways a name can be typed: as it is, after blanks, in quotes, or
// followed by a comma and more (the answer ends at the comma).
std::string dressed(Random& r, const std::string& name) {
  switch (r.weighted({70, 8, 10, 6, 6})) {
    case 0: return name;
    case 1: return std::string(static_cast<size_t>(r.between(1, 4)), r.chance(0.7) ? ' ' : '\t') + name;
    case 2: return "\"" + name + "\"" + (r.chance(0.3) ? ",ignored" : "");
    case 3: return name + "," + garbageLine(r);
    default: return "\"" + name;  // a quote that never closes runs to the end
  }
}

std::string oddName(Random& r) {
  switch (r.weighted({25, 10, 10, 10, 10, 8, 8, 8, 11})) {
    case 0: return r.pick(kUnwritable);
    case 1: return std::string();
    case 2: return std::string(static_cast<size_t>(r.between(1, 6)), ' ');
    case 3: return "\"\"";
    case 4: return repeated("n", static_cast<size_t>(r.between(256, 400)));  // too long for a file name
    case 5: return repeated("long name ", static_cast<size_t>(r.between(2000, 6000)));
    case 6: return ",";
    case 7: return "q,r.poly";  // unquoted: the answer is "q"
    default: return garbageLine(r);
  }
}

}  // namespace

bool typeable(const std::string& line) { return line.find_first_of("\r\n") == std::string::npos; }

std::string garbageLine(Random& r) {
  const size_t n = static_cast<size_t>(r.chance(0.1) ? r.between(100, 3000) : r.between(1, 40));
  std::string s;
  s.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (r.chance(0.03)) {
      s += static_cast<char>(r.between(0x80, 0xFF));  // bytes no keyboard types
    } else if (r.chance(0.02)) {
      s += '\t';
    } else {
      char c = static_cast<char>(r.between(0x20, 0x7E));
      if (c == '/') c = '_';  // no path: a save of garbage stays in the folder
      s += c;
    }
  }
  return s;
}

std::string saveAnswer(Random& r, const KnownFiles& files) {
  switch (r.weighted({70, 10, 20})) {
    case 0: return dressed(r, r.pick(kShapeNames));
    case 1:
      if (!files.bitmaps.empty()) return dressed(r, r.pick(files.bitmaps));  // a shape over a picture
      return r.pick(kShapeNames);
    default: return oddName(r);
  }
}

std::string loadAnswer(Random& r, const KnownFiles& files) {
  switch (r.weighted({55, 15, 10, 20})) {
    case 0:
      if (!files.shapes.empty()) return dressed(r, r.pick(files.shapes));
      return r.pick(kShapeNames);
    case 1: return dressed(r, r.pick(kShapeNames));
    case 2:
      if (!files.bitmaps.empty()) return r.pick(files.bitmaps);  // a picture read as a shape
      return "missing.poly";
    default: return oddName(r);
  }
}

std::string bitmapAnswer(Random& r, const KnownFiles& files) {
  switch (r.weighted({55, 15, 30})) {
    case 0:
      if (!files.bitmaps.empty()) return dressed(r, r.pick(files.bitmaps));
      return "pic.bmp";
    case 1:
      if (!files.shapes.empty()) return r.pick(files.shapes);  // a shape file read as a picture
      return "missing.bmp";
    default: return oddName(r);
  }
}

std::string scaleAnswer(Random& r) {
  static const std::vector<std::string> kFactors = {
      "2",     "0.5",  "1.5",   "1",      "0.999", "3",      "0",     "-1",    "-2.5",   "1e308",  "1e-308",
      "4.9e-324", "inf", "nan", "-inf",   "1e400", "99999999999999999999", "&H2", "3,4", "  2", "abc",
      "",      "2e",   "1.5d1", "-0",     ".5",    "+3",     "&B11",  "0.1",   "10",     "1e10",   "1e-10",
  };
  if (r.chance(0.05)) return repeated("9", static_cast<size_t>(r.between(300, 5000)));
  if (r.chance(0.05)) return garbageLine(r);
  return r.pick(kFactors);
}

std::string shotName(Random& r) {
  static const std::vector<std::string> kShots = {"pic.bmp", "shot.bmp", "sub/pic.bmp", "sub/deeper/far.bmp",
                                                 "sub/deeper/pic.bmp"};
  return r.pick(kShots);
}

}  // namespace vexlo_soak
