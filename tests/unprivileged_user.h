// Running a check as a user who is not root, for tests of permissions and
// owners: permission bits do not stop root, so a test that starts as root
// makes its check in a child that has given root up.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace vexlo_test {

constexpr uid_t kNobody = 65534;  // the unprivileged user and group tests run as when they start as root

// Runs check as a user who is not root: in a child process that gives up
// root when the test runs as root (permission bits and owners matter only
// then), or right here otherwise. Returns what check found wrong.
inline std::string asUnprivilegedUser(const std::function<std::string()>& check) {
  if (::geteuid() != 0) return check();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    std::string problem;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      problem = "could not give up root";
    } else {
      problem = check();
    }
    if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
    std::fflush(nullptr);
    ::_exit(problem.empty() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "the unprivileged check failed (see above)";
}

}  // namespace vexlo_test
