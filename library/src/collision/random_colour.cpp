// The random colour generator behind RENDERPLUMLINES, seeded by RANDOMIZE.
#include "collision/random_colour.h"

#include <cmath>
#include <cstdint>

#include "kestrum/kestrum.h"

namespace kestrum {

namespace {

// splitmix64: small, fast, and well spread from any seed, including 0.
constexpr uint64_t kDefaultSeed = 0x5EED0F0C011DE5ULL;
uint64_t gRandomState = kDefaultSeed;

// A fraction in [0, 1) from the top 53 bits of the next output.
double nextFraction() {
  uint64_t z = (gRandomState += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

// An integer from 0 to 255: floor(fraction * 256), exact because 256 is a
// power of two.
uint32_t randomChannel() { return static_cast<uint32_t>(std::floor(nextFraction() * 256.0)); }

}  // namespace

namespace detail {

// Red, then green, then blue, alpha 0xFF.
raster::Colour randomOpaqueColour() {
  const uint32_t red = randomChannel();
  const uint32_t green = randomChannel();
  const uint32_t blue = randomChannel();
  return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

}  // namespace detail

void RANDOMIZE(uint64_t seed) { gRandomState = seed; }

}  // namespace kestrum
