// Orientation with a floating-point filter and an exact fallback, after
// Shewchuk's "Adaptive Precision Floating-Point Arithmetic and Fast Robust
// Geometric Predicates" (1997).
//
// The filter evaluates (ax-cx)(by-cy) - (ay-cy)(bx-cx) in doubles; its error
// is below (3 + 16e) e (|left| + |right|), e = 2^-53, so a result larger than
// that keeps its sign. Otherwise the determinant is rewritten without the
// subtractions,
//     ax by - ax cy - cx by - ay bx + ay cx + cy bx
// (the cx cy terms cancel), each product split exactly into a sum of two
// doubles (Dekker's product), and the twelve terms added into a
// non-overlapping expansion (Shewchuk's Grow-Expansion), whose sign is the
// sign of its largest non-zero component. The build turns off contraction
// into fused multiply-adds, which the error-free transformations rely on.
#include "exact_predicates.h"

#include <cstddef>
#include <cmath>

namespace kestrum::geometry {
namespace {

constexpr double kSplitter = 134217729.0;            // 2^27 + 1

// a + b = sum + error exactly.
inline void twoSum(double a, double b, double& sum, double& error) {
  sum = a + b;
  const double bVirtual = sum - a;
  const double aVirtual = sum - bVirtual;
  error = (a - aVirtual) + (b - bVirtual);
}

inline void split(double a, double& high, double& low) {
  const double c = kSplitter * a;
  const double big = c - a;
  high = c - big;
  low = a - high;
}

// a * b = product + error exactly (no overflow or underflow).
inline void twoProduct(double a, double b, double& product, double& error) {
  product = a * b;
  double aHigh, aLow, bHigh, bLow;
  split(a, aHigh, aLow);
  split(b, bHigh, bLow);
  error = aLow * bLow - (((product - aHigh * bHigh) - aLow * bHigh) - aHigh * bLow);
}

// Adds b into the expansion e[0..n-1] (components in increasing magnitude,
// non-overlapping); gives the new length. Zero components are dropped.
int growExpansion(double* e, int n, double b) {
  double q = b;
  int out = 0;
  for (int i = 0; i < n; ++i) {
    double sum, error;
    twoSum(q, e[i], sum, error);
    q = sum;
    if (error != 0.0) e[out++] = error;
  }
  if (q != 0.0) e[out++] = q;
  return out;
}

}  // namespace

int orient2dExact(double ax, double ay, double bx, double by, double cx, double cy) {
  const double factors[6][2] = {{ax, by}, {-ax, cy}, {-cx, by}, {-ay, bx}, {ay, cx}, {cy, bx}};
  double expansion[12];
  int length = 0;
  for (const auto& f : factors) {
    double product, error;
    twoProduct(f[0], f[1], product, error);
    length = growExpansion(expansion, length, error);
    length = growExpansion(expansion, length, product);
  }
  // The largest component comes last and outweighs all the others together.
  if (length == 0) return 0;
  return expansion[length - 1] > 0.0 ? 1 : -1;
}

}  // namespace kestrum::geometry
