#include "support/no_thread_starts.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "runtime/thread_sanitizer.h"

namespace mix::test {

bool threadsCanBeRefusedHere() {
#ifdef MIX_THREAD_SANITIZER
  return false;
#else
  return true;
#endif
}

int runWhereNoThreadStarts(const std::function<int()>& body, unsigned seconds) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The limit on a user's processes counts threads too, and root is not
    // held to it: the child gives up root first.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(91);
    try {
      std::thread probe([] {});
      probe.join();
      ::_exit(92);  // a thread started after all: the test would prove nothing
    } catch (...) {
    }
    ::alarm(seconds);
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace mix::test
