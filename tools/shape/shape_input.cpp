/*
 * Opens a named input or standard input and reads it as raw bytes, as a pass or fail check, or as
 * a polygon. The three readers share OpenInput, which owns the descriptor for the length of one
 * call, and they pull data through the same readSome call. Failures leave as ToolError carrying
 * the input's name, so callers get either a complete result or an exception.
 */
#include "shape_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "kestrum/internal/file_replace.h"
#include "kestrum/internal/shape_file_items.h"
#include "kestrum/internal/shape_file_text.h"
#include "kestrum/shape_file.h"
#include "tool_error.h"

namespace vexlo_shape {
namespace {

// An input opened for reading; standard input for "-". Closed on
// destruction (standard input stays open).
struct OpenInput {
  int fd = -1;
  // Only a hint for reserving memory: pipes and devices give 0, and a file may grow or shrink
  // while it is read.
  size_t size = 0;  // the size of a plain file, else 0
  explicit OpenInput(const std::string& name) {
    if (name == "-") {
      fd = STDIN_FILENO;
      return;
    }
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ToolError(name, std::strerror(errno), kExitFileError);
    struct stat st {};
    // Opening a folder for reading succeeds on Linux, so it has to be caught here. A constructor
    // that throws never runs its destructor, which is why the descriptor is closed by hand.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      // The error number is saved first because close may overwrite errno.
      const int why = S_ISDIR(st.st_mode) ? EISDIR : errno;
      ::close(fd);
      throw ToolError(name, std::strerror(why), kExitFileError);
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0) size = static_cast<size_t>(st.st_size);
  }
  ~OpenInput() {
    if (fd > STDIN_FILENO) ::close(fd);
  }
  OpenInput(const OpenInput&) = delete;
  OpenInput& operator=(const OpenInput&) = delete;
};

[[noreturn]] void notAShapeFile(const std::string& name, const kestrum::ShapeTextCheck& check) {
  throw ToolError(name, "not a shape file: byte " + std::to_string(check.offset) + ": " + check.problem,
                  kExitFileError);
}

}  // namespace

std::string readInput(const std::string& name) {
  const OpenInput input(name);
  std::string bytes;
  bytes.reserve(input.size);
  char chunk[1 << 16];
  for (;;) {
    const ptrdiff_t n = kestrum::files::readSome(input.fd, chunk, sizeof chunk);
    // The end of the data, not the size found at opening, stops the loop.
    if (n == 0) break;
    if (n < 0) throw ToolError(name, std::strerror(errno), kExitFileError);
    bytes.append(chunk, static_cast<size_t>(n));
  }
  return bytes;
}

void checkShapeFile(const std::string& name) {
  if (name == "-") return;
  const OpenInput input(name);
  const int fd = input.fd;
  kestrum::ShapeTextCheck check;
  // Cleared so that a non-zero errno after a failed check can be taken as the read error; if it is
  // still 0, the failure is reported as lack of memory.
  errno = 0;
  if (!kestrum::CHECKSHAPESTREAM([fd](char* into, size_t most) { return kestrum::files::readSome(fd, into, most); },
                                 check)) {
    throw ToolError(name, errno != 0 ? std::strerror(errno) : "not enough memory", kExitFileError);
  }
  if (!check.valid) notAShapeFile(name, check);
}

kestrum::Polygon loadShape(const std::string& name, Reading reading) {
  const OpenInput input(name);
  const int fd = input.fd;
  const kestrum::shape_file::ByteSource source = [fd](char* into, size_t most) {
    return kestrum::files::readSome(fd, into, most);
  };
  std::vector<kestrum::Vertex> records;
  kestrum::ShapeTextCheck check;
  errno = 0;
  const kestrum::shape_file::ReadOutcome outcome =
      reading == Reading::strict ? kestrum::shape_file::readCheckedRecords(source, input.size, records, check)
                                 : kestrum::shape_file::readRecords(source, input.size, records);
  switch (outcome) {
    case kestrum::shape_file::ReadOutcome::read:
      // Lenient reading never hands check to the reader, so there it still has its initial state
      // at this test.
      if (!check.valid) notAShapeFile(name, check);
      break;
    case kestrum::shape_file::ReadOutcome::failed: throw ToolError(name, std::strerror(errno), kExitFileError);
    case kestrum::shape_file::ReadOutcome::noMemory:
      throw ToolError(name, "not enough memory for its vertices", kExitFileError);
  }
  kestrum::Polygon shape;
  // A count that does not fit in int32_t is passed on as 0 instead of being cut to a wrong number.
  // The comparison below then sees a mismatch and reports the failure.
  const int32_t count = records.size() > INT32_MAX ? 0 : static_cast<int32_t>(records.size());
  kestrum::ADDVERTICES(shape, records.data(), count, 0);
  // The vertex count is how a failed append shows: anything short of the full number of records is
  // treated as out of memory.
  if (shape.vertexCount != static_cast<int64_t>(records.size())) {
    throw ToolError(name, "not enough memory for its vertices", kExitFileError);
  }
  return shape;
}

}  // namespace vexlo_shape
