#pragma once

#include <functional>

namespace mix::test {

// Runs `body` in a child process in which no thread can start, as where the
// address space or the processes a user may have are used up, and gives the
// child's exit status: body()'s answer, or 128 + the signal that ended it
// (an abort is 134). A body still running after `seconds` ends by SIGALRM.
int runWhereNoThreadStarts(const std::function<int()>& body, unsigned seconds = 10);

// Whether runWhereNoThreadStarts() works in this build: the thread
// sanitizer ends a child of a threaded process as soon as it tries to
// start a thread, whatever the limits say.
bool threadsCanBeRefusedHere();

}  // namespace mix::test
