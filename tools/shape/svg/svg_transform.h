// 2D affine transforms and SVG's transform attribute.
#pragma once

#include <string>
#include <string_view>

namespace vexlo_shape::svg {

struct Point {
  double x = 0.0;
  double y = 0.0;
};

// x' = a x + c y + e, y' = b x + d y + f (SVG's matrix(a b c d e f)).
struct Affine {
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;
};

// The transform that applies inner first, then outer.
Affine compose(const Affine& outer, const Affine& inner);

inline Point apply(const Affine& m, Point p) {
  return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

bool isFinite(const Affine& m);

// The largest factor by which the transform stretches a length (the larger
// singular value of its linear part): curve sizes are judged after it.
double largestStretch(const Affine& m);

// Parses a transform list ("translate(10) rotate(45 5 5) matrix(...)") into
// one matrix. Fails with a reason on a syntax error, a wrong argument count
// or a number that is not finite.
bool parseTransform(std::string_view text, Affine& out, std::string& why);

}  // namespace vexlo_shape::svg
