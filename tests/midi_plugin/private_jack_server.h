#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/real_server_wait.h"

namespace mix::test {

// Starts the program argv[0] (looked up on PATH) with the given standard
// input, output and error (-1: /dev/null). The child gets SIGTERM when the
// calling thread ends, so a test that dies leaves no process behind.
pid_t spawnTiedToThisProcess(const std::vector<char*>& argv, std::array<int, 3> stdio);

// A JACK server of this test's own: jackd with the dummy driver, without
// realtime scheduling, under a name no other server uses. While it lives,
// this process's JACK clients talk to it (JACK_DEFAULT_SERVER).
class PrivateJackServer {
public:
  struct Options {
    // Otherwise the name is taken and the server waits for start().
    bool startNow = true;
  };

  PrivateJackServer() : PrivateJackServer(Options{}) {}
  explicit PrivateJackServer(Options options);
  ~PrivateJackServer();
  PrivateJackServer(const PrivateJackServer&) = delete;
  PrivateJackServer& operator=(const PrivateJackServer&) = delete;

  // Whether the server came up and answers.
  bool running() const { return running_; }
  const std::string& name() const { return name_; }
  // Starts the server (again, after stop()) under the same name; whether it
  // came up.
  bool start();
  void stop();

private:
  bool spawn();

  Options options_;
  std::string name_;
  pid_t pid_ = -1;
  bool running_ = false;
  int lock_ = -1;
};

}  // namespace mix::test
