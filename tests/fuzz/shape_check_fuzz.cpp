// libFuzzer target for the strict check of shape text: any bytes, checked.
// Besides what the sanitizers catch, it checks that
//   - the check streamed in pieces of any size says exactly what the
//     whole-text check says, and so does the tool's checked reading;
//   - a fault lies within the text, names a problem, and a byte that is not
//     text is always a fault, at or before it;
//   - text that passes is made of whole numbers only, four to a record:
//     split at its separators it gives four items per record the reader
//     reads, every plain decimal among them read as strtod reads it, and
//     the checked reading gives the lenient reader's records bit for bit.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/internal/shape_file_items.h"
#include "kestrum/internal/shape_file_text.h"
#include "kestrum/shape_file.h"
#include "../support/shape_helpers.h"

namespace {

namespace sf = kestrum::shape_file;
using kestrum::Vertex;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "shape check invariant broken: %s\n", what);
    std::abort();
  }
}

using vexlo_test::sameBits;

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }

bool isText(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\r' || c == '\n'; }

// Whether an item is a plain decimal strtod reads the way the reader does:
// a digit after an optional minus, exponent marked with e or E only.
bool plainDecimal(const std::string& item) {
  const size_t start = item[0] == '-' ? 1 : 0;
  if (start >= item.size() || item[start] < '0' || item[start] > '9') return false;
  return item.find_first_of("dD&") == std::string::npos;
}

sf::ByteSource piecesOf(std::string_view bytes, size_t piece, size_t& at) {
  return [bytes, piece, &at](char* into, size_t most) -> ptrdiff_t {
    const size_t n = std::min({piece, most, bytes.size() - at});
    std::memcpy(into, bytes.data() + at, n);
    at += n;
    return static_cast<ptrdiff_t>(n);
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kestrum::ShapeTextCheck whole = kestrum::CHECKSHAPETEXT(bytes);

  const size_t piece = size == 0 ? 1 : 1 + data[0] % 97;
  size_t at = 0;
  kestrum::ShapeTextCheck streamed;
  check(kestrum::CHECKSHAPESTREAM(piecesOf(bytes, piece, at), streamed), "streamed check failed");
  check(streamed.valid == whole.valid && streamed.offset == whole.offset && streamed.problem == whole.problem,
        "streamed check says otherwise");
  at = 0;
  kestrum::ShapeTextCheck reading;
  std::vector<Vertex> checkedRecords;
  check(sf::readCheckedRecords(piecesOf(bytes, piece, at), size, checkedRecords, reading) == sf::ReadOutcome::read,
        "checked reading failed");
  check(reading.valid == whole.valid && reading.offset == whole.offset, "checked reading says otherwise");

  size_t firstNonText = size;
  for (size_t i = 0; i < size; ++i) {
    if (!isText(data[i])) {
      firstNonText = i;
      break;
    }
  }
  if (!whole.valid) {
    check(whole.offset <= size, "fault beyond the text");
    check(!whole.problem.empty(), "fault without a problem");
    check(whole.offset <= firstNonText, "fault after a byte that is not text");
    return 0;
  }
  check(firstNonText == size, "a byte that is not text passed");

  // Split at separators: every item is a whole number, four to a record.
  std::vector<std::string> items;
  for (size_t i = 0; i < size;) {
    if (isSeparator(bytes[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < size && !isSeparator(bytes[j])) ++j;
    items.emplace_back(bytes.substr(i, j - i));
    i = j;
  }
  const std::vector<Vertex> records = sf::parseRecords(bytes);
  check(items.size() % 4 == 0, "a passing text with an incomplete record");
  check(records.size() == items.size() / 4, "the reader reads another number of records");
  check(checkedRecords.size() == records.size(), "checked reading gives another number of records");
  for (size_t r = 0; r < records.size(); ++r) {
    const Vertex& a = records[r];
    const Vertex& b = checkedRecords[r];
    check(sameBits(a.x, b.x) && sameBits(a.y, b.y) && a.colour == b.colour && a.penUp == b.penUp,
          "checked reading gives another record");
    check(items[4 * r].size() <= 67 && items[4 * r + 1].size() <= 67, "a passing number longer than 67");
    for (int k = 0; k < 2; ++k) {
      const std::string& item = items[4 * r + k];
      if (!plainDecimal(item)) continue;
      char* end = nullptr;
      const double oracle = std::strtod(item.c_str(), &end);
      check(end == item.c_str() + item.size(), "a passing plain decimal strtod does not take whole");
      if (std::fabs(oracle) < DBL_MIN) continue;  // underflow: the reader's zero, strtod's subnormal
      check(sameBits(k == 0 ? a.x : a.y, oracle), "a passing plain decimal read otherwise than strtod reads it");
    }
  }
  return 0;
}
