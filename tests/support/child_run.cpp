/*
 * Runs a function in a forked child process and brings its text back through a pipe, so that a
 * crash or a run past the time limit ends the child and not the test program. The parent reads to
 * the end of the pipe and then collects the child's status. An exit with status 0 sets finished;
 * other endings are put into words in how.
 */
#include "support/child_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace mix::test {

ChildRun runInChild(const std::function<std::string()>& body, unsigned guardSeconds) {
  ChildRun run;
  int fds[2];
  if (::pipe(fds) != 0) {
    run.how = std::string("no pipe: ") + std::strerror(errno);
    return run;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    run.how = std::string("no child: ") + std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return run;
  }
  if (child == 0) {
    ::close(fds[0]);
    // An inherited handler could swallow the alarm; the default action ends the child, which the
    // parent recognises by SIGALRM.
    std::signal(SIGALRM, SIG_DFL);
    ::alarm(guardSeconds);
    const std::string text = body();
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = ::write(fds[1], text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(3);
      written += static_cast<std::size_t>(n);
    }
    // No destructor runs here: what the child holds belongs to the test.
    ::_exit(0);
  }
  ::close(fds[1]);
  char buffer[4096];
  for (;;) {
    // Returns 0 only when no write end is open, which is why the parent closed its own first.
    // Reading comes before waitpid because a child with more text than the pipe holds would block
    // in write and never exit.
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.finished = true;
  } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
    run.how = "still running after " + std::to_string(guardSeconds) + " s, ended";
  } else if (WIFSIGNALED(status)) {
    run.how = std::string("killed by ") + ::strsignal(WTERMSIG(status));
  } else {
    run.how = "ended with status " + std::to_string(WEXITSTATUS(status));
  }
  return run;
}

}  // namespace mix::test
