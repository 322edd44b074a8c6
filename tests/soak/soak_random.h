// The soak's one source of chance: a seeded generator, so that a seed gives
// the same run every time.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace vexlo_soak {

class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}

  // A whole number in [lo, hi].
  int64_t between(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(engine_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_) < p; }

  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(between(0, static_cast<int64_t>(items.size()) - 1))];
  }

  // An index by weight: weights[i] out of their sum.
  size_t weighted(const std::vector<int>& weights) {
    int total = 0;
    for (int w : weights) total += w;
    int64_t r = between(0, total - 1);
    for (size_t i = 0; i < weights.size(); ++i) {
      if (r < weights[i]) return i;
      r -= weights[i];
    }
    return weights.size() - 1;
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace vexlo_soak
