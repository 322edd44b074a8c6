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
// which the C++ standard defines as what printf gives for "%.16g".
//
// An infinity is the one value written otherwise: printf's "inf" is no
// number to the reader (it reads as 0), so an infinity is written as the
// decimal " 1e+999" or "-1e+999", which the reader rounds back to the same
// infinity. Every double the reader can give then saves and loads back bit
// for bit. NaN, which the reader never gives, is written as printf does.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <string_view>

#include "kestrum/internal/shape_file_text.h"

namespace kestrum::shape_file {
namespace {

using kestrum::Vertex;

// Longest record: two doubles of at most 23 characters plus a blank, a
// widened exponent and CR LF each, "4294967295\r\n" and "-2147483648\r\n".
constexpr size_t kMaxRecordBytes = 2 * 27 + 12 + 13;

constexpr std::string_view kInfinityText = "1e+999";

char* endLine(char* end) {
  end[0] = '\r';
  end[1] = '\n';
  return end + 2;
}

char* writeDouble(char* p, double value) {
  if (!std::signbit(value)) *p++ = ' ';
  if (std::isinf(value)) {
    if (value < 0) *p++ = '-';
    return endLine(std::copy(kInfinityText.begin(), kInfinityText.end(), p));
  }
  char* const start = p;
  char* end = std::to_chars(p, p + 24, value, std::chars_format::general, 16).ptr;
  // printf writes at least two exponent digits; the file has at least three.
  if (end - start >= 4 && end[-4] == 'e') {
    end[0] = end[-1];
    end[-1] = end[-2];
    end[-2] = '0';
    ++end;
  }
  return endLine(end);
}

char* writeUnsigned(char* p, uint32_t value) { return endLine(std::to_chars(p, p + 10, value).ptr); }

char* writeSigned(char* p, int32_t value) {
  if (value >= 0) *p++ = ' ';
  return endLine(std::to_chars(p, p + 11, value).ptr);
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
