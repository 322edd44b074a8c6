// Prints what Kestrum makes of shape file text and what it writes for
// shapes: the bits of READNUMBER for a fixed set of tricky items and many
// random ones, the vertices READPOLYGON reads from random records, and the
// bytes WRITEPOLYGON writes. Built for the desktop and for the browser, the
// two outputs must be identical (web/tests/numbers/same_numbers.sh): the
// browser's C++ library reads and writes numbers through a supplement
// (web/toolchain/std_compat.h), and a file must mean the same everywhere.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kestrum/kestrum.h"
#include "kestrum/shape_file.h"

namespace {

uint64_t bitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// FNV-1a of the bytes, to keep the output short.
uint64_t digest(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

const char* const kItems[] = {
    "0", "-0", "1", "-1", ".5", "5.", "1e3", "1E3", "1e", "1e+", "1e-5", "1d5", "1D-2", "2.5e-3x",
    "1e400", "-1e400", "1e-400", "4e-320", "2.2250738585072011e-308", "1.7976931348623157e308",
    "1.7976931348623159e308", "0.1", "0.30000000000000004", "123456789012345678901234567890",
    "9007199254740993", "&H1F", "&hff", "&O17", "&B101", "&", "&H", "0x10", "inf", "nan", "-",
    "+5", "  42", "\t7", "3,4", "1.2.3", "..5", "-.5", "4294967295", "-2147483648", "",
    "0.000000000000000000000000000000000000000000001", "1e-310", "&H123456789ABCDEF0123",
    "&O7777777777777777777777777", "&B1111111111111111111111111111111111111111111111111111111",
};

std::string randomNumberText(std::mt19937_64& rng) {
  // One draw a statement: the order of draws within one expression would
  // be the compiler's choice.
  char text[64];
  const double mantissa = static_cast<double>(rng() >> 11);
  const int exponent = static_cast<int>(rng() % 200) - 150;
  const bool negative = (rng() & 1) != 0;
  const uint64_t style = rng() % 4;
  const int digits = static_cast<int>(rng() % 20);
  const double v = negative ? -std::ldexp(mantissa, exponent) : std::ldexp(mantissa, exponent);
  switch (style) {
    case 0: std::snprintf(text, sizeof text, "%.17g", v); break;
    case 1: std::snprintf(text, sizeof text, "%.*e", digits, v); break;
    case 2: std::snprintf(text, sizeof text, "%.*f", digits % 12, std::fmod(v, 1e6)); break;
    default: std::snprintf(text, sizeof text, "%.16g", v); break;
  }
  return text;
}

}  // namespace

int main() {
  for (const char* item : kItems) std::printf("%s -> %016" PRIx64 "\n", item, bitsOf(kestrum::READNUMBER(item)));

  std::mt19937_64 rng(20261215);
  uint64_t readDigest = 0;
  for (int i = 0; i < 200000; ++i) readDigest = readDigest * 31 + bitsOf(kestrum::READNUMBER(randomNumberText(rng)));
  std::printf("200000 random numbers read: %016" PRIx64 "\n", readDigest);

  // Random shapes written, then read back from their own bytes.
  for (int round = 0; round < 20; ++round) {
    kestrum::Polygon shape;
    std::vector<kestrum::Vertex> vertices;
    for (int i = 0; i < 500; ++i) {
      const double xMantissa = static_cast<double>(rng() >> 11);
      const int xExponent = static_cast<int>(rng() % 80) - 60;
      const double yMantissa = static_cast<double>(rng() >> 12);
      const int yExponent = static_cast<int>(rng() % 80) - 70;
      const uint32_t colour = static_cast<uint32_t>(rng());
      const int32_t penUp = static_cast<int32_t>(rng() % 2);
      vertices.emplace_back(std::ldexp(xMantissa, xExponent), -std::ldexp(yMantissa, yExponent), colour, penUp);
    }
    kestrum::ADDVERTICES(shape, vertices.data(), static_cast<int32_t>(vertices.size()), 1);
    const std::string written = kestrum::WRITEPOLYGON(shape);
    kestrum::Polygon back;
    kestrum::READPOLYGON(written, back);
    uint64_t backDigest = 0;
    for (int32_t i = 0; i < back.vertexCount; ++i) {
      backDigest = backDigest * 31 + bitsOf(back.vertices[i].x);
      backDigest = backDigest * 31 + bitsOf(back.vertices[i].y);
      backDigest = backDigest * 31 + back.vertices[i].colour + static_cast<uint64_t>(back.vertices[i].penUp);
    }
    std::printf("shape %d: %zu bytes written, digest %016" PRIx64 "; %d vertices read back, digest %016" PRIx64 "\n",
                round, written.size(), digest(written), back.vertexCount, backDigest);
  }
  return 0;
}
