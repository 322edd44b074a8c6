#include "output.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kestrum/internal/file_replace.h"
#include "tool_error.h"

namespace vexlo_shape {

void OutputSink::put(std::string_view text) {
  if (buffer_.size() + text.size() > kChunk) flush();
  if (text.size() >= kChunk) {
    if (!failed_ && !kestrum::files::writeAll(fd_, text.data(), text.size())) failed_ = true;
    return;
  }
  buffer_.append(text);
}

bool OutputSink::flush() {
  if (!failed_ && !buffer_.empty() && !kestrum::files::writeAll(fd_, buffer_.data(), buffer_.size())) failed_ = true;
  buffer_.clear();
  return !failed_;
}

namespace {

// Where an output goes that is no file to replace.
enum class Target { file, standardOutput, stream };

// A name of standard output itself (/dev/stdout, /proc/self/fd/1) is
// written to it as "-" is: replacing what it names would cut the program
// that reads the output off from it. A device, FIFO or socket is a stream
// to write into; replacing it with a plain file is never what was meant.
Target targetOf(const std::string& name) {
  if (name == "-") return Target::standardOutput;
  struct stat target {}, out {};
  if (::stat(name.c_str(), &target) != 0) return Target::file;
  if (::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == target.st_dev && out.st_ino == target.st_ino)
    return Target::standardOutput;
  if (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode)) return Target::stream;
  return Target::file;
}

// Opens a device or FIFO for writing, or connects to a socket; -1 with errno
// on failure.
int openStream(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      const int why = errno;
      ::close(fd);
      errno = why;
      return -1;
    }
    return fd;
  }
  return ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

// Produces the output straight into fd; throws naming the output when a
// byte did not arrive.
void writeStream(const std::string& name, int fd, const std::function<void(OutputSink&)>& produce) {
  OutputSink sink(fd);
  produce(sink);
  if (!sink.flush()) throw ToolError(name, std::strerror(errno), kExitFileError);
}

}  // namespace

void writeOutput(const std::string& name, const std::function<void(OutputSink&)>& produce) {
  switch (targetOf(name)) {
    case Target::standardOutput: writeStream(name, STDOUT_FILENO, produce); return;
    case Target::stream: {
      const int fd = openStream(name);
      if (fd < 0) throw ToolError(name, std::strerror(errno), kExitFileError);
      try {
        writeStream(name, fd, produce);
      } catch (...) {
        ::close(fd);
        throw;
      }
      if (::close(fd) != 0 && errno != EINTR) throw ToolError(name, std::strerror(errno), kExitFileError);
      return;
    }
    case Target::file: break;
  }
  std::string keptCopy;
  int why = 0;
  errno = 0;
  const bool saved = kestrum::files::replaceFile(
      name,
      [&](int fd) {
        OutputSink sink(fd);
        produce(sink);
        const bool ok = sink.flush();
        if (!ok) why = errno;
        return ok;
      },
      keptCopy);
  if (saved) return;
  if (why == 0) why = errno;
  // The replacement refuses some targets without an error of the system's;
  // name the usual ones.
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) why = EISDIR;
  std::string reason = why != 0 ? std::strerror(why) : "could not be written";
  if (why == 0 && ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) reason = "not a plain file";
  if (!keptCopy.empty()) reason += "; its old bytes are kept in " + keptCopy;
  throw ToolError(name, reason, kExitFileError);
}

}  // namespace vexlo_shape
