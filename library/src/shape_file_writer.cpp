// Shape files, writing: records to bytes.
//
// A file is a run of records, one per vertex, of four numbers: x, y, colour
// and pen-up flag, each on a line of its own ended by CR LF. There is no
// header and no count; an empty shape gives an empty file.
//
// Writing. x and y as printf's "%.16g" would write them, with a blank in
// front unless the text starts with a minus sign and the exponent widened
// to at least three digits (1e+020, 1.5e-005); the colour as "%u"; the flag
// as "% d". The digits come from std::to_chars (general, precision 16),
// which the C++ standard defines as what printf gives for "%.16g",
// "inf", "-inf", "nan" and "-nan" included.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "shape_file_text.h"

namespace kestrum::shape_file {
namespace {

using kestrum::Vertex;

// Longest record: two doubles of at most 23 characters plus a blank, a
// widened exponent and CR LF each, "4294967295\r\n" and "-2147483648\r\n".
constexpr size_t kMaxRecordBytes = 2 * 27 + 12 + 13;

char* writeDouble(char* p, double value) {
  if (!std::signbit(value)) *p++ = ' ';
  char* const start = p;
  char* end = std::to_chars(p, p + 24, value, std::chars_format::general, 16).ptr;
  // printf writes at least two exponent digits; the file has at least three.
  if (end - start >= 4 && end[-4] == 'e') {
    end[0] = end[-1];
    end[-1] = end[-2];
    end[-2] = '0';
    ++end;
  }
  end[0] = '\r';
  end[1] = '\n';
  return end + 2;
}

char* writeUnsigned(char* p, uint32_t value) {
  char* end = std::to_chars(p, p + 10, value).ptr;
  end[0] = '\r';
  end[1] = '\n';
  return end + 2;
}

char* writeSigned(char* p, int32_t value) {
  if (value >= 0) *p++ = ' ';
  char* end = std::to_chars(p, p + 11, value).ptr;
  end[0] = '\r';
  end[1] = '\n';
  return end + 2;
}

// Formats vertices[0..count-1] from p on, at most kMaxRecordBytes each;
// returns the end of the text.
char* formatRun(char* p, Vertex* vertices, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    Vertex& v = vertices[i];
    if (v.colour == 0) v.penUp = 1;  // no colour: the vertex starts a new stroke
    p = writeDouble(p, v.x);
    p = writeDouble(p, v.y);
    p = writeUnsigned(p, v.colour);
    p = writeSigned(p, v.penUp);
  }
  return p;
}

}  // namespace

FileText formatRecords(Vertex* vertices, int32_t count) {
  FileText text;
  if (count <= 0 || vertices == nullptr) return text;
  text.bytes = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(count) * kMaxRecordBytes);
  text.size = static_cast<size_t>(formatRun(text.bytes.get(), vertices, static_cast<size_t>(count)) - text.bytes.get());
  return text;
}

bool writeRecords(Vertex* vertices, int32_t count, const ByteSink& sink) {
  // A piece at a time through a buffer that stays in the cache: a buffer
  // for the whole file would cost a fresh page of memory every 4 KiB.
  constexpr size_t kRecordsPerPiece = 4096;
  std::unique_ptr<char[]> buffer;
  for (int32_t done = 0; done < count;) {
    const size_t n = std::min(kRecordsPerPiece, static_cast<size_t>(count - done));
    if (!buffer) buffer.reset(new (std::nothrow) char[n * kMaxRecordBytes]);
    if (!buffer) return false;
    char* end = formatRun(buffer.get(), vertices + done, n);
    if (!sink(buffer.get(), static_cast<size_t>(end - buffer.get()))) return false;
    done += static_cast<int32_t>(n);
  }
  return true;
}

}  // namespace kestrum::shape_file
