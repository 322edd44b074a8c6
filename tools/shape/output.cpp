#include "output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_replace.h"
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

void writeOutput(const std::string& name, const std::function<void(OutputSink&)>& produce) {
  if (name == "-") {
    OutputSink sink(STDOUT_FILENO);
    produce(sink);
    if (!sink.flush()) throw ToolError("-", std::strerror(errno), kExitFileError);
    return;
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
