#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mix::test {

// build/bin/kr-sim run as a child process, with its standard input to
// write front-panel commands to and its standard output and error read
// line by line. Stopped (SIGTERM, then SIGKILL) when it goes away.
class KrSimProcess {
public:
  // Beside the running test program; empty when it is not there.
  static std::string path();

  explicit KrSimProcess(const std::vector<std::string>& args);
  ~KrSimProcess();
  KrSimProcess(const KrSimProcess&) = delete;
  KrSimProcess& operator=(const KrSimProcess&) = delete;

  bool started() const { return pid_ > 0; }
  bool command(const std::string& line);
  std::vector<std::string> output() const;
  std::vector<std::string> errors() const;
  bool printed(const std::string& line) const;
  // Sends SIGTERM and waits; the exit status, or none when it had to be
  // killed.
  std::optional<int> stop();
  // Waits for the process to end by itself.
  std::optional<int> waitForExit();

private:
  void read(int fd, std::vector<std::string>& into);

  pid_t pid_ = -1;
  int stdin_ = -1;
  std::optional<int> status_;
  mutable std::mutex mutex_;
  std::vector<std::string> output_;
  std::vector<std::string> errors_;
  std::thread outReader_;
  std::thread errReader_;
};

}  // namespace mix::test
