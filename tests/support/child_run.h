#pragma once

#include <functional>
#include <string>

namespace mix::test {

// How a body run in a child process ended.
struct ChildRun {
  // It returned, and `output` is what it returned.
  bool finished = false;
  std::string output;
  // Otherwise how the child ended, for the failure's message.
  std::string how;
};

// Runs `body` in a forked child and hands back the text it returned: for a
// test that changes what only a child should (its mount namespace, its
// user), or one whose fault is a call that waits for good. A child still
// running after `guardSeconds` of real time is ended by SIGALRM, so that
// such a call fails the test instead of hanging it; the guard measures
// nothing.
ChildRun runInChild(const std::function<std::string()>& body, unsigned guardSeconds = 30);

}  // namespace mix::test
