// Path data parsing. S and T reflect the previous control point only when
// the previous command was of their own family (C/S, Q/T); otherwise the
// control point is the current point.
#include "svg_path.h"

#include <string>

#include "svg_numbers.h"

namespace vexlo_shape::svg {

namespace {

// Zero means a command without arguments; -1 means the character is no command, which the parser
// relies on to tell letters from repeated arguments.
int argumentCount(char command) {
  switch (command) {
    case 'M': case 'm': case 'L': case 'l': case 'T': case 't': return 2;
    case 'H': case 'h': case 'V': case 'v': return 1;
    case 'C': case 'c': return 6;
    case 'S': case 's': case 'Q': case 'q': return 4;
    case 'A': case 'a': return 7;
    case 'Z': case 'z': return 0;
    default: return -1;
  }
}

std::string failure(const char* what, const Scanner& s, std::string_view d) {
  return std::string(what) + " at character " + std::to_string(s.p - d.data()) + " of the data";
}

}  // namespace

// Returns "" on success and also when the outline stops taking vertices, which shows only in its
// flags. On a syntax error, segments already drawn stay in the outline.
std::string drawPathData(std::string_view d, Outline& o) {
  Scanner s(d);
  char command = 0;
  char previous = 0;        // the last command drawn, for S and T
  Point control;            // its last control point
  Point current;
  Point start;
  skipSpaces(s);
  while (!s.atEnd()) {
    char c = *s.p;
    if (argumentCount(c) >= 0) {
      ++s.p;
      if (command == 0 && c != 'M' && c != 'm') return failure("path does not start with a moveto", s, d);
      command = c;
      skipSpaces(s);
      if (c == 'Z' || c == 'z') {
        closePath(o);
        // Keeps step with closePath, which also returns its pen to the start: in "M10 10 l5 0 z l0
        // 5" the last line ends at 10,15.
        current = start;
        previous = c;
        continue;
      }
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      return failure("unknown path command", s, d);
    } else if (command == 0 || command == 'Z' || command == 'z') {
      return failure("bad path command", s, d);
    }
    // One set of arguments for the command (repeated sets need no letter).
    double v[7];
    int count = argumentCount(command);
    bool relative = command >= 'a';
    for (int i = 0; i < count; ++i) {
      // Arc flags are single characters that may run into the next number: "0110" here is flag 0,
      // flag 1, then 10.
      bool ok = (command == 'A' || command == 'a') && (i == 3 || i == 4)
                    ? [&] { bool flag = false; bool r = readFlag(s, flag); v[i] = flag; return r; }()
                    : readNumber(s, v[i]);
      if (!ok) return failure(s.atEnd() ? "path data ends inside a command" : "bad number", s, d);
      skipSeparator(s);
    }
    // A copy, so every pair of a relative set is measured from the point where the set began, even
    // once current has been changed.
    Point base = relative ? current : Point{};
    auto at = [&](int i) { return Point{base.x + v[i], base.y + v[i + 1]}; };
    char upper = static_cast<char>(relative ? command - 32 : command);
    switch (upper) {
      case 'M':
        current = start = at(0);
        moveTo(o, current);
        // So "m10 10 5 0" moves to 10,10 and then draws a line to 15,10.
        command = relative ? 'l' : 'L';  // further pairs are lines
        break;
      case 'L':
        current = at(0);
        lineTo(o, current);
        break;
      case 'H':
        current.x = base.x + v[0];
        lineTo(o, current);
        break;
      case 'V':
        current.y = (relative ? current.y : 0.0) + v[0];
        lineTo(o, current);
        break;
      case 'C':
        control = at(2);
        cubicTo(o, at(0), control, at(4));
        current = at(4);
        break;
      case 'S': {
        bool chain = previous == 'C' || previous == 'c' || previous == 'S' || previous == 's';
        // Mirrors the old control point through the current point: current 10,0 and control 8,3
        // give 12,-3.
        Point first = chain ? Point{2 * current.x - control.x, 2 * current.y - control.y} : current;
        control = at(0);
        cubicTo(o, first, control, at(2));
        current = at(2);
        break;
      }
      case 'Q':
        control = at(0);
        quadTo(o, control, at(2));
        current = at(2);
        break;
      case 'T': {
        bool chain = previous == 'Q' || previous == 'q' || previous == 'T' || previous == 't';
        // The reflected point is stored, so a following T reflects it in turn.
        control = chain ? Point{2 * current.x - control.x, 2 * current.y - control.y} : current;
        quadTo(o, control, at(0));
        current = at(0);
        break;
      }
      case 'A':
        // current may move first, because arcTo takes its starting point from the outline's own
        // pen.
        current = at(5);
        arcTo(o, v[0], v[1], v[2], v[3] != 0.0, v[4] != 0.0, current);
        break;
    }
    // command has already turned into a line after a moveto, hence the explicit 'M'. Other letters
    // keep their case, so S and T test both.
    previous = upper == 'M' ? 'M' : command;
    if (o.overBudget || o.overflow) return "";
  }
  return "";
}

// Draws pairs as one subpath: the first moves, the others draw lines. A bad or missing coordinate
// returns before the close, leaving the earlier points as an open line.
std::string drawPoints(std::string_view points, bool closed, Outline& o) {
  Scanner s(points);
  skipSpaces(s);
  bool first = true;
  while (!s.atEnd()) {
    double x, y;
    if (!readNumber(s, x)) return failure("bad number", s, points);
    skipSeparator(s);
    if (!readNumber(s, y)) {
      return failure(s.atEnd() ? "odd number of coordinates" : "bad number", s, points);
    }
    skipSeparator(s);
    if (first) moveTo(o, {x, y});
    else lineTo(o, {x, y});
    first = false;
  }
  if (closed) closePath(o);
  return "";
}

}  // namespace vexlo_shape::svg
