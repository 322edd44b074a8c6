// Writing the tool's outputs: standard output for "-" (and for any name of
// it, such as /dev/stdout), straight into an existing character device,
// FIFO or socket (/dev/null, a pipe a program reads), and otherwise a file
// replaced only once complete (kestrum::files::replaceFile), so a failed or
// interrupted run never leaves half an output where a whole file stood.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vexlo_shape {

// Buffers text and hands it to a file descriptor in large pieces, so an
// output of any size is made with a bounded amount of memory.
class OutputSink {
 public:
  explicit OutputSink(int fd) : fd_(fd) { buffer_.reserve(kChunk); }
  void put(std::string_view text);
  void put(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= kChunk) flush();
  }
  // Writes what is buffered; false once any write failed.
  bool flush();

 private:
  static constexpr size_t kChunk = 1 << 16;
  int fd_;
  bool failed_ = false;
  std::string buffer_;
};

// Runs produce with a sink for name ("-": standard output) and makes sure
// every byte arrived. Throws ToolError (exit 1) naming the output when not.
void writeOutput(const std::string& name, const std::function<void(OutputSink&)>& produce);

}  // namespace vexlo_shape
