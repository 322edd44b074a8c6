// Random numbers and random drawings for the tests that hold Kestrum's fast
// procedures to plain references on many shapes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace vexlo_test {

// A seeded generator with the draws the random tests make.
class RandomSource {
 public:
  explicit RandomSource(uint64_t seed) : rng_(seed) {}

  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(double p) { return uniform(0, 1) < p; }

 protected:
  std::mt19937_64 rng_;
};

// A random drawing of up to maxVertices integer points in [-spread, spread]:
// strokes of random lengths, some drawn back to their start, some single
// points. Point has x, y and up (the pen lifted before it).
template <class Point>
std::vector<Point> randomDrawing(std::mt19937_64& rng, int maxVertices, int spread) {
  std::uniform_int_distribution<int> coordinate(-spread, spread), count(1, maxVertices), coin(0, 9);
  std::vector<Point> out;
  const int n = count(rng);
  while (static_cast<int>(out.size()) < n) {
    const int strokeLength = std::uniform_int_distribution<int>(1, std::max(1, n / 2))(rng);
    const size_t start = out.size();
    for (int k = 0; k < strokeLength; ++k) {
      Point p{};
      p.x = coordinate(rng);
      p.y = coordinate(rng);
      p.up = k == 0 && start > 0;
      out.push_back(p);
    }
    if (strokeLength >= 3 && coin(rng) < 6) {
      Point back{};
      back.x = out[start].x;
      back.y = out[start].y;
      out.push_back(back);
    }
  }
  return out;
}

}  // namespace vexlo_test
