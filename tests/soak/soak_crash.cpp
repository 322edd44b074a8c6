/*
 * Writes the caller's script to disk when the process dies. Arming formats the path and the note
 * into static buffers beforehand and keeps only a pointer to the script, so lines appended later
 * are written too. A signal or AddressSanitizer's death callback leads to the same writer, which
 * does nothing while the pointer is null.
 */
#include "soak_crash.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace vexlo_soak {
namespace {

const std::string* gScript = nullptr;
char gPath[4096];
char gNote[4352];
size_t gNoteLength = 0;

// A write may take fewer bytes than asked, so this loops over the rest and gives up on an error.
void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void writeScriptNow() {
  const std::string* script = gScript;
  if (script == nullptr) return;
  // Cleared before the file is opened, so a second entry, such as SIGABRT after the death
  // callback, returns at once.
  gScript = nullptr;  // once
  const int fd = ::open(gPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    writeAll(fd, script->data(), script->size());
    static const char kTail[] = "# the soak process died in the last frame above, or in the checks after it\n";
    writeAll(fd, kTail, sizeof kTail - 1);
    ::close(fd);
  }
  writeAll(STDERR_FILENO, gNote, gNoteLength);
}

// The signal is blocked while its handler runs, so the one raised here arrives on return and ends
// the process by the default action.
void onSignal(int signal) {
  writeScriptNow();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void armCrashScript(const std::string* script, const std::string& path, uint64_t seed) {
  std::snprintf(gPath, sizeof gPath, "%s", path.c_str());
  const int n = std::snprintf(gNote, sizeof gNote,
                              "\nsoak: the process died with seed %llu; the editor's input up to the fatal frame is "
                              "in %s (replay it with vexlo-replay)\n",
                              static_cast<unsigned long long>(seed), path.c_str());
  // snprintf returns the untruncated length, so a longer note is capped at the 4351 characters
  // stored.
  gNoteLength = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof gNote - 1);
  gScript = script;
}

void disarmCrashScript() { gScript = nullptr; }

void installCrashHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps its own handlers for faults; it calls this before
  // it ends the process.
  __sanitizer_set_death_callback(writeScriptNow);
  const int signals[] = {SIGABRT};
#else
  const int signals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
#endif
  for (int s : signals) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(s, &action, nullptr);
  }
}

}  // namespace vexlo_soak
