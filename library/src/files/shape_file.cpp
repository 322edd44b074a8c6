// Shape files on disk and in memory: SAVE_POLYGON, LOAD_POLYGON, the
// existence test, READPOLYGON and WRITEPOLYGON. The text itself is made and
// read in shape_file_writer.cpp and shape_file_reader.cpp.
#include "kestrum/shape_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "kestrum/internal/file_replace.h"
#include "kestrum/internal/shape_file_text.h"

namespace kestrum {

namespace {

using files::readSome;
using files::writeAll;

// Takes the new list in place of the shape's old one once it is complete:
// the records appended as ADDVERTEX in mode 0 would append them to the
// shape itself. False, leaving the shape as it was, without memory for it.
bool replaceVertices(Polygon& shape, const std::vector<Vertex>& records) {
  if (records.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  const int32_t count = static_cast<int32_t>(records.size());
  Polygon loaded;
  loaded.angle = shape.angle;
  ADDVERTICES(loaded, records.data(), count, 0);
  if (loaded.vertexCount != count) return false;
  std::swap(shape.vertices, loaded.vertices);
  std::swap(shape.vertexCount, loaded.vertexCount);
  return true;
}

void givePenUpToColourless(Polygon& shape) {
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    if (shape.vertices[i].colour == 0) shape.vertices[i].penUp = 1;
  }
}

}  // namespace

// A name with a leading dot is a plain file like any other: files have no
// hidden attribute here, and a save to ".name" must load back, or the next
// save would write the editor's empty shape over it.
bool SHAPEFILEEXISTS(const std::string& fileName) {
  if (fileName.empty()) return false;
  struct stat st;
  return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

SaveResult SAVESHAPEFILE(const std::string& fileName, Polygon& shape) {
  // Colourless vertices get flag 1 whether or not the file can be written.
  givePenUpToColourless(shape);
  SaveResult result;
  result.saved = files::replaceFile(
      fileName,
      [&shape](int fd) {
        return shape_file::writeRecords(shape.vertices, shape.vertexCount,
                                        [fd](const char* bytes, size_t size) { return writeAll(fd, bytes, size); });
      },
      result.keptCopy);
  return result;
}

bool SAVE_POLYGON(const std::string& fileName, Polygon& shape) { return SAVESHAPEFILE(fileName, shape).saved; }

LoadOutcome LOADSHAPEFILE(const std::string& fileName, Polygon& shape) {
  if (!SHAPEFILEEXISTS(fileName)) return LoadOutcome::notFound;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LoadOutcome::unreadable;
  // The file streams through a small buffer: no copy of it all is made.
  struct stat st;
  const size_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  const shape_file::ByteSource source = [fd](char* into, size_t most) { return readSome(fd, into, most); };
  std::vector<Vertex> records;
  const shape_file::ReadOutcome read = shape_file::readRecords(source, size, records);
  ::close(fd);
  if (read == shape_file::ReadOutcome::noMemory) return LoadOutcome::noMemory;
  if (read != shape_file::ReadOutcome::read) return LoadOutcome::unreadable;
  return replaceVertices(shape, records) ? LoadOutcome::loaded : LoadOutcome::noMemory;
}

bool LOAD_POLYGON(const std::string& fileName, Polygon& shape) {
  return LOADSHAPEFILE(fileName, shape) == LoadOutcome::loaded;
}

bool READPOLYGON(std::string_view text, Polygon& shape) {
  size_t at = 0;
  const shape_file::ByteSource source = [&](char* into, size_t most) -> ptrdiff_t {
    const size_t n = std::min(most, text.size() - at);
    std::memcpy(into, text.data() + at, n);
    at += n;
    return static_cast<ptrdiff_t>(n);
  };
  std::vector<Vertex> records;
  if (shape_file::readRecords(source, text.size(), records) != shape_file::ReadOutcome::read) return false;
  return replaceVertices(shape, records);
}

std::string WRITEPOLYGON(Polygon& shape) {
  givePenUpToColourless(shape);
  try {
    std::string text;
    shape_file::writeRecords(shape.vertices, shape.vertexCount, [&text](const char* bytes, size_t size) {
      text.append(bytes, size);
      return true;
    });
    return text;
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}

}  // namespace kestrum
