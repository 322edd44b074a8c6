// libFuzzer target for the shape file reader: any bytes, read as a shape
// file. Besides what AddressSanitizer and UndefinedBehaviorSanitizer catch,
// it checks that
//   - records come exactly when the bytes hold something besides blanks,
//     tabs and line ends, and never more than one per byte;
//   - the file read a piece at a time, as LOAD_POLYGON reads it, gives the
//     same records, whatever the pieces' size;
//   - the scale prompt's reading of the bytes gives the first record's x;
//   - a shape filled with the records as LOAD_POLYGON fills it holds as many
//     vertices, with their colours and flags;
//   - saving that shape (at once or a piece at a time, the same bytes)
//     writes what printf writes for the same formats (an infinity as a
//     decimal beyond the largest double), keeps every colour and
//     flag (1 for colourless vertices), and the saved text reads back as
//     strtod reads it, within 16 digits of the saved values (infinities
//     exactly);
//   - loading the saved bytes gives the numbers they hold.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/kestrum.h"
#include "kestrum/internal/shape_file_text.h"
#include "../shape_file_oracle.h"
#include "../support/shape_helpers.h"
#include "kestrum/shape_file.h"

namespace {

using vexlo_test::writtenDouble;

using kestrum::Polygon;
using kestrum::Vertex;
namespace sf = kestrum::shape_file;

[[noreturn]] void fail(const char* what, size_t index) {
  std::fprintf(stderr, "shape reader invariant broken: %s (record %zu)\n", what, index);
  std::abort();
}

void check(bool ok, const char* what, size_t index = 0) {
  if (!ok) fail(what, index);
}

// Equal as numbers, any NaN equal to any NaN.
bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

using vexlo_test::sameBitsAnyNaN;


// What LOAD_POLYGON does with the records, on a shape that held others.
void loadInto(Polygon& shape, const std::vector<Vertex>& records) {
  kestrum::CLEARVERTICES(shape);
  kestrum::ADDVERTICES(shape, records.data(), static_cast<int32_t>(records.size()), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<Vertex> records = sf::parseRecords(bytes);

  bool content = false;
  for (char c : bytes) content = content || !(c == ' ' || c == '\t' || c == '\r' || c == '\n');
  check(records.empty() != content, "records without content, or content without records");
  check(records.size() <= size, "more records than bytes");
  for (size_t i = 0; i < records.size(); ++i) {
    check(!std::isnan(records[i].x) && !std::isnan(records[i].y), "a number read as NaN", i);
  }
  if (!records.empty()) check(sameBitsAnyNaN(kestrum::READNUMBER(bytes), records[0].x), "readNumber differs from x");

  // Pieces of 1 to 128 bytes, the size taken from the input itself.
  const size_t piece = size == 0 ? 1 : 1 + data[size - 1] % 128;
  size_t at = 0;
  const sf::ByteSource source = [&](char* into, size_t most) -> ptrdiff_t {
    const size_t n = std::min({piece, most, size - at});
    std::memcpy(into, data + at, n);
    at += n;
    return static_cast<ptrdiff_t>(n);
  };
  std::vector<Vertex> streamed;
  check(sf::readRecords(source, size, streamed) == sf::ReadOutcome::read, "streamed reading failed");
  check(streamed.size() == records.size(), "streamed reading gives another number of records");
  for (size_t i = 0; i < records.size(); ++i) {
    const Vertex& a = records[i];
    const Vertex& b = streamed[i];
    check(sameBitsAnyNaN(a.x, b.x) && sameBitsAnyNaN(a.y, b.y) && a.colour == b.colour && a.penUp == b.penUp,
          "streamed reading gives another record", i);
  }

  Polygon first;
  kestrum::ADDVERTEX(first, 1, 2, 3, 4, 1);
  loadInto(first, records);
  check(first.vertexCount == static_cast<int32_t>(records.size()), "vertex count differs from records");
  check((first.vertices == nullptr) == records.empty(), "vertex array and count disagree");
  for (size_t i = 0; i < records.size(); ++i) {
    check(first.vertices[i].colour == records[i].colour && first.vertices[i].penUp == records[i].penUp,
          "colour or flag changed by loading", i);
  }

  // Saved, the shape's numbers read back to 16 digits; colours and flags
  // exactly, colourless vertices with flag 1.
  const sf::FileText saved = sf::formatRecords(first.vertices, first.vertexCount);
  check((saved.size == 0) == records.empty(), "saved bytes and records disagree");
  std::vector<Vertex> reread = sf::parseRecords(saved.view());
  check(reread.size() == records.size(), "saved file holds another number of records");
  for (size_t i = 0; i < reread.size(); ++i) {
    const Vertex& a = first.vertices[i];
    const Vertex& b = reread[i];
    check(a.colour == b.colour && a.penUp == b.penUp, "colour or flag differs after saving", i);
    check(a.colour != 0 || a.penUp == 1, "colourless vertex saved without pen-up flag", i);
    // An infinity is written as a decimal too large for a double and reads
    // back as itself; a NaN (which the reader never gives) as a word, which
    // reads back as 0.
    const auto readsBack = [](double saved, double again) {
      if (std::isnan(saved)) return again == 0.0;
      if (std::isinf(saved)) return sameBitsAnyNaN(saved, again);
      return sameNumber(saved, again) || std::fabs(saved - again) <= 1e-15 * std::fabs(saved);
    };
    check(readsBack(a.x, b.x), "x moved beyond 16 digits", i);
    check(readsBack(a.y, b.y), "y moved beyond 16 digits", i);
  }

  // Written a piece at a time, as SAVE_POLYGON writes, the bytes are the same.
  std::string pieces;
  check(sf::writeRecords(first.vertices, first.vertexCount,
                         [&](const char* bytes, size_t n) {
                           pieces.append(bytes, n);
                           return true;
                         }),
        "writing pieces failed");
  check(pieces == saved.view(), "pieces written differ from the whole text");

  // Line by line, the saved text is printf's for the same formats (exponent
  // widened), and its coordinates read back as strtod reads them.
  std::string_view rest = saved.view();
  for (size_t i = 0; i < reread.size(); ++i) {
    const Vertex& v = first.vertices[i];
    const Vertex& r = reread[i];
    std::string line[4];
    for (std::string& l : line) {
      const size_t end = rest.find("\r\n");
      check(end != std::string_view::npos, "saved line without CR LF", i);
      l = std::string(rest.substr(0, end));
      rest.remove_prefix(end + 2);
    }
    check(line[0] == writtenDouble(v.x) && line[1] == writtenDouble(v.y), "coordinate not written as the file writes it", i);
    check(line[2] == std::to_string(v.colour) && line[3] == (v.penUp >= 0 ? " " : "") + std::to_string(v.penUp),
          "colour or flag not written as printf", i);
    check(sameBitsAnyNaN(r.x, vexlo_test::readBackOracle(line[0])) && sameBitsAnyNaN(r.y, vexlo_test::readBackOracle(line[1])),
          "saved coordinate not read back as strtod reads it", i);
  }
  check(rest.empty(), "saved text goes on after the last record");

  // Loaded again as LOAD_POLYGON does, at angle 0, the shape holds exactly
  // those numbers, signed zeros and infinities included.
  Polygon second;
  loadInto(second, reread);
  check(second.vertexCount == static_cast<int32_t>(reread.size()), "reloaded vertex count differs");
  for (size_t i = 0; i < reread.size(); ++i) {
    const Vertex& a = reread[i];
    const Vertex& b = second.vertices[i];
    check(a.colour == b.colour && a.penUp == b.penUp, "colour or flag changed by reloading", i);
    check(sameBitsAnyNaN(a.x, b.x) && sameBitsAnyNaN(a.y, b.y), "point changed by reloading", i);
  }
  return 0;
}
