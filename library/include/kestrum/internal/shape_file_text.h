// The halves of shape files that know no files: bytes to records and
// records to bytes, at once or streamed a piece at a time. SAVE_POLYGON and
// LOAD_POLYGON (kestrum/shape_file.h) add the files; the reader's fuzz target,
// the shape tool and the tests call these directly. Reading is in
// library/src/files/shape_file_reader.cpp, writing in shape_file_writer.cpp
// beside it.
//
// Internal: Kestrum's own, shared with the shape tool and the tests. Not
// part of Kestrum's stable interface and not installed with it; it may change
// with any release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "kestrum/kestrum.h"

namespace kestrum::shape_file {

// The records of a shape file's bytes, in file order, exactly as read: four
// numbers each (x, y, colour, pen-up flag), with 0 for every number missing
// from an incomplete last record. Bytes holding nothing but blanks, tabs and
// line ends give no record. Never fails; text that is no number gives 0.
std::vector<kestrum::Vertex> parseRecords(std::string_view bytes);

// Where streamed bytes come from: fills [into, into + most) and returns how
// many bytes it wrote, 0 at the end of the input, or -1 on a read error.
using ByteSource = std::function<ptrdiff_t(char* into, size_t most)>;

enum class ReadOutcome {
  read,      // every byte of the source was read
  failed,    // the source reported an error; records hold what was read before it
  noMemory,  // the records did not fit in memory; records are empty
};

// parseRecords over bytes taken from source a piece at a time, into records
// (emptied first; sizeHint, the expected byte count, only sizes the list).
// The source is read through a buffer of at most 64 KiB, however long its
// runs of blanks and line ends are.
ReadOutcome readRecords(const ByteSource& source, size_t sizeHint, std::vector<kestrum::Vertex>& records);

// The bytes of a shape file, owned; not zero-filled before formatting.
struct FileText {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  std::string_view view() const { return {bytes.get(), size}; }
};

// Formats vertices[0..count-1] as a shape file. A vertex whose colour is 0
// gets pen-up flag 1, in the text and in the array. count <= 0 gives no bytes.
FileText formatRecords(kestrum::Vertex* vertices, int32_t count);

// Where formatted bytes go: takes [bytes, bytes + size), false on failure.
using ByteSink = std::function<bool(const char* bytes, size_t size)>;

// formatRecords handed to sink a piece at a time; stops at the first
// failure and returns false (also when its small buffer cannot be had).
// count <= 0 hands over nothing.
bool writeRecords(kestrum::Vertex* vertices, int32_t count, const ByteSink& sink);

}  // namespace kestrum::shape_file
