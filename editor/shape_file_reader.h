// The in-memory halves of shape files: bytes to records and records to
// bytes, with no file handling. SAVE_POLYGON and LOAD_POLYGON (shape_files.h)
// wrap them; the reader's fuzz target and the tests call them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "kestrum/kestrum.h"

namespace vexlo::shape_file {

// The records of a shape file's bytes, in file order, exactly as read: four
// numbers each (x, y, colour, pen-up flag), with 0 for every number missing
// from an incomplete last record. Bytes holding nothing but blanks, tabs and
// line ends give no record. Never fails; text that is no number gives 0.
std::vector<kestrum::Vertex> parseRecords(std::string_view bytes);

// The value of one number item (the text between separators) into a double,
// and into a 32-bit word (the colour; the flag is the same bits as signed).
double itemToDouble(std::string_view item);
uint32_t itemToWord(std::string_view item);

// The bytes of a shape file, owned; not zero-filled before formatting.
struct FileText {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  std::string_view view() const { return {bytes.get(), size}; }
};

// Formats vertices[0..count-1] as a shape file. A vertex whose colour is 0
// gets pen-up flag 1, in the text and in the array. count <= 0 gives no bytes.
FileText formatRecords(kestrum::Vertex* vertices, int32_t count);

}  // namespace vexlo::shape_file
