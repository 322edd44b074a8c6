// Transform lists: each function builds a matrix, the list multiplies them
// left to right (the rightmost applies first to the element's points).
#include "svg_transform.h"

#include <cmath>
#include <numbers>

#include "svg_numbers.h"

namespace vexlo_shape::svg {

// The matrix product outer times inner, so the order of arguments matters: a translate by 10
// outside a scale by 2 sends x = 3 to 16, the other way round to 26.
Affine compose(const Affine& o, const Affine& i) {
  return {o.a * i.a + o.c * i.b,       o.b * i.a + o.d * i.b,
          o.a * i.c + o.c * i.d,       o.b * i.c + o.d * i.d,
          o.a * i.e + o.c * i.f + o.e, o.b * i.e + o.d * i.f + o.f};
}

bool isFinite(const Affine& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

double largestStretch(const Affine& m) {
  // Singular values of [[a c][b d]]: sqrt of the eigenvalues of M^T M.
  double p = m.a * m.a + m.b * m.b;
  // p and q are the squared lengths of the transformed unit axes and r is their dot product. For
  // scale(3 2), p = 9 and q = 4 give a mean of 6.5 and a spread of 2.5, so the result is 3.
  double q = m.c * m.c + m.d * m.d;
  double r = m.a * m.c + m.b * m.d;
  double mean = 0.5 * (p + q);
  double spread = std::sqrt(0.25 * (p - q) * (p - q) + r * r);
  return std::sqrt(mean + spread);
}

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Moves the scanner only on a match, so the caller can try one name after another from the same
// place.
bool startsWithName(Scanner& s, std::string_view name) {
  if (static_cast<size_t>(s.end - s.p) < name.size()) return false;
  if (std::string_view(s.p, name.size()) != name) return false;
  s.p += name.size();
  return true;
}

}  // namespace

// out is written only on success. An empty list succeeds and gives the identity.
bool parseTransform(std::string_view text, Affine& out, std::string& why) {
  Scanner s(text);
  Affine total;
  static constexpr std::string_view kNames[] = {"matrix", "translate", "scale", "rotate", "skewX", "skewY"};
  skipSpaces(s);
  while (!s.atEnd()) {
    int kind = -1;
    for (int k = 0; k < 6; ++k) {
      if (startsWithName(s, kNames[k])) { kind = k; break; }
    }
    if (kind < 0) {
      why = "unknown transform function";
      return false;
    }
    skipSpaces(s);
    if (s.atEnd() || *s.p != '(') {
      why = "'(' missing after " + std::string(kNames[kind]);
      return false;
    }
    ++s.p;
    double v[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    skipSpaces(s);
    while (!s.atEnd() && *s.p != ')') {
      // The count is tested first, so a seventh argument fails before it could be written past the
      // end of v.
      if (count == 6 || !readNumber(s, v[count])) {
        why = "bad argument to " + std::string(kNames[kind]);
        return false;
      }
      ++count;
      skipSeparator(s);
    }
    if (s.atEnd()) {
      why = "')' missing after " + std::string(kNames[kind]);
      return false;
    }
    ++s.p;
    // Starts as the identity, so a case sets only the entries it changes.
    Affine m;
    bool countOk = true;
    switch (kind) {
      case 0:
        countOk = count == 6;
        m = {v[0], v[1], v[2], v[3], v[4], v[5]};
        break;
      case 1:
        countOk = count == 1 || count == 2;
        m.e = v[0];
        m.f = count == 2 ? v[1] : 0.0;
        break;
      case 2:
        countOk = count == 1 || count == 2;
        m.a = v[0];
        // One argument scales both axes alike, whereas translate with one argument leaves y alone.
        m.d = count == 2 ? v[1] : v[0];
        break;
      case 3: {
        countOk = count == 1 || count == 3;
        double t = radians(v[0]);
        double cs = std::cos(t), sn = std::sin(t);
        Affine r{cs, sn, -sn, cs, 0.0, 0.0};
        // rotate(90 5 5) takes (5, 0) to (0, -5) about the centre, turns it to (5, 0) and moves it
        // back to (10, 5).
        if (count == 3) {
          // rotate(a cx cy) = translate(cx cy) rotate(a) translate(-cx -cy)
          m = compose(Affine{1, 0, 0, 1, v[1], v[2]}, compose(r, Affine{1, 0, 0, 1, -v[1], -v[2]}));
        } else {
          m = r;
        }
        break;
      }
      case 4:
        countOk = count == 1;
        m.c = std::tan(radians(v[0]));
        break;
      case 5:
        countOk = count == 1;
        m.b = std::tan(radians(v[0]));
        break;
    }
    if (!countOk) {
      why = "wrong number of arguments to " + std::string(kNames[kind]);
      return false;
    }
    // Multiplying on the right lets later functions act on the points first.
    total = compose(total, m);
    skipSeparator(s);
  }
  // One test at the end is enough: an infinity or NaN from any step stays non-finite through the
  // later products.
  if (!isFinite(total)) {
    why = "transform is not finite";
    return false;
  }
  out = total;
  return true;
}

}  // namespace vexlo_shape::svg
