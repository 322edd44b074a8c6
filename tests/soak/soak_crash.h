// A failure that kills the process (a sanitizer report, a crash, the
// scripted device giving up on an unanswered wait) leaves no chance to
// write the script afterwards; these handlers write it while the process
// dies, with plain system calls.
#pragma once

#include <cstdint>
#include <string>

namespace vexlo_soak {

// From now on a dying process writes *script to path and says so on
// standard error. script must stay alive until disarmed.
void armCrashScript(const std::string* script, const std::string& path, uint64_t seed);
void disarmCrashScript();

// Installs the handlers once per process.
void installCrashHandlers();

}  // namespace vexlo_soak
