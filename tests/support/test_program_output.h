#pragma once

#include <string>
#include <vector>

namespace mix::test {

// What a test program run as a child printed about its tests: for the tests
// of the test fixtures themselves, which must end a test quickly and with
// the right verdict when their real server cannot start.
struct TestProgramOutput {
  struct Result {
    std::string verdict;  // OK, FAILED, SKIPPED
    std::string name;
    int milliseconds = 0;
  };
  int started = 0;
  std::vector<Result> results;
};

TestProgramOutput readTestProgramOutput(const std::string& printed);

}  // namespace mix::test
