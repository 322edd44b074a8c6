// The strict check of shape files: the reader's items (shape_file_items.h)
// judged one by one, the first fault kept with its offset. The grammar is
// the reader's; what the check adds is which of the reader's guesses count
// as faults: bytes that are not text, empty items, cut numbers, items that
// are not wholly a number, and an incomplete last record.
#include <cstdio>
#include <new>
#include <string>

#include "kestrum/internal/shape_file_items.h"
#include "kestrum/shape_file.h"

namespace kestrum::shape_file {
namespace {

bool isText(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\r' || c == '\n'; }

// An item for a message: printable, and short enough for one line.
std::string quoted(std::string_view text) {
  constexpr size_t kShown = 24;
  std::string out = "\"";
  out.append(text.substr(0, kShown));
  if (text.size() > kShown) out += "...";
  return out + "\"";
}

// Keeps the first fault of the items shown to it; says stop once it has one.
class FirstFault {
 public:
  explicit FirstFault(ShapeTextCheck& result) : result_(result) { result_ = ShapeTextCheck{}; }

  bool operator()(const SeenItem& item) {
    if (item.field == 0) recordStart_ = item.offset;
    if (item.pastEnd) {
      return fault(recordStart_, "incomplete last record: " + std::to_string(item.field) + " of its 4 numbers");
    }
    for (size_t i = 0; i < item.text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(item.text[i]);
      if (!isText(c)) {
        char what[48];
        std::snprintf(what, sizeof what, "byte 0x%02X is not text", c);
        return fault(item.offset + i, what);
      }
    }
    if (item.text.empty()) return fault(item.offset, "empty item (two separators with nothing between, or a blank line)");
    if (item.cut) return fault(item.offset, "number longer than 67 characters");
    if (!item.number) return fault(item.offset, quoted(item.text) + " is not a number");
    return true;
  }

 private:
  bool fault(uint64_t offset, const std::string& problem) {
    result_.valid = false;
    result_.offset = static_cast<size_t>(offset);
    result_.problem = problem;
    return false;
  }

  ShapeTextCheck& result_;
  uint64_t recordStart_ = 0;
};

// Runs a check that may run out of memory for its message: the verdict and
// offset stand, the problem is then left empty.
template <class Walk>
void guarded(ShapeTextCheck& result, const Walk& walk) {
  try {
    walk(FirstFault(result));
  } catch (const std::bad_alloc&) {
    result.problem.clear();
  }
}

}  // namespace

ReadOutcome readCheckedRecords(const ByteSource& source, size_t sizeHint, std::vector<kestrum::Vertex>& records,
                               ShapeTextCheck& check) {
  ReadOutcome outcome = ReadOutcome::noMemory;
  guarded(check, [&](FirstFault judge) { outcome = visitItems(source, sizeHint, std::ref(judge), &records); });
  return outcome;
}

}  // namespace kestrum::shape_file

namespace kestrum {

ShapeTextCheck CHECKSHAPETEXT(std::string_view text) {
  ShapeTextCheck result;
  shape_file::guarded(result, [&](shape_file::FirstFault judge) { shape_file::visitItems(text, std::ref(judge)); });
  return result;
}

bool CHECKSHAPESTREAM(const std::function<ptrdiff_t(char* into, size_t most)>& source, ShapeTextCheck& result) {
  ShapeTextCheck found;
  shape_file::ReadOutcome outcome = shape_file::ReadOutcome::noMemory;
  shape_file::guarded(found, [&](shape_file::FirstFault judge) {
    outcome = shape_file::visitItems(source, size_t{1} << 16, std::ref(judge), nullptr);
  });
  if (outcome != shape_file::ReadOutcome::read) return false;
  result = std::move(found);
  return true;
}

}  // namespace kestrum
