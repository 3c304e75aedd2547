#include "support/test_program_output.h"

#include <regex>
#include <sstream>

namespace mix::test {

TestProgramOutput readTestProgramOutput(const std::string& printed) {
  // "[  FAILED  ] Suite.Name, where GetParam() = ... (12 ms)"; the summary
  // lines at the end give no time and are not counted.
  static const std::regex result(R"(^\[ *([A-Z]+) *\] (.+) \((\d+) ms\)$)");
  TestProgramOutput out;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("[ RUN      ] ", 0) == 0) ++out.started;
    std::smatch m;
    if (std::regex_match(line, m, result)) out.results.push_back({m[1].str(), m[2].str(), std::stoi(m[3].str())});
  }
  return out;
}

}  // namespace mix::test
