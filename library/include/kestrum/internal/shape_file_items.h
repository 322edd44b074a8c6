// A shape file's items one by one, exactly as the reader takes them: what
// the strict check (library/src/files/shape_file_check.cpp) judges. The walk
// itself is the reader's (shape_file_reader.cpp beside it), so the check and
// the reader cannot disagree on where an item starts, where it ends or what
// it holds.
//
// Internal: Kestrum's own, shared with the shape tool and the tests. Not
// part of Kestrum's stable interface and not installed with it; it may change
// with any release.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "kestrum/shape_file.h"
#include "kestrum/internal/shape_file_text.h"

namespace kestrum::shape_file {

// One item, before the reader converts it.
struct SeenItem {
  uint64_t offset = 0;    // input offset where it starts (for an empty item: the separator or end after it)
  std::string_view text;  // its bytes, at most 67; valid during the visit only
  bool cut = false;       // more of it follows its 67th character: the reader reads that as the next item
  bool pastEnd = false;   // read past the end of the input: a number missing from the last record
  bool number = false;    // the whole text is one number (a conversion would ignore no rest of it)
  int field = 0;          // 0 x, 1 y, 2 colour, 3 pen-up flag
};

// Shown each item in turn; false stops the walk there.
using ItemVisitor = std::function<bool(const SeenItem&)>;

// Shows visit the items of bytes as parseRecords reads them.
void visitItems(std::string_view bytes, const ItemVisitor& visit);

// The same over a source read a piece at a time, as readRecords reads it;
// records, when given, get what readRecords gives, up to where visit
// stopped. A run of blank lines at a record start long enough that the
// reader keeps only its count (half the buffer) is shown as one empty item
// at its first line end.
ReadOutcome visitItems(const ByteSource& source, size_t sizeHint, const ItemVisitor& visit,
                       std::vector<kestrum::Vertex>* records);

// readRecords, with the strict check of CHECKSHAPETEXT in the same pass:
// check tells whether the bytes are a shape file. When it finds a fault
// the records stop there; the caller should not use them.
ReadOutcome readCheckedRecords(const ByteSource& source, size_t sizeHint, std::vector<kestrum::Vertex>& records,
                               ShapeTextCheck& check);

}  // namespace kestrum::shape_file
