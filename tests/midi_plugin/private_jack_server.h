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

// The script that holds the recipe for a private JACK server.
std::string recipePath();

// Runs argv[0] (looked up on PATH) to its end, its standard output into
// `output` if given; its exit status, or -1.
int runToEnd(std::vector<std::string> argv, std::string* output = nullptr);
// The same for the recipe with `args`.
int runRecipe(const std::vector<std::string>& args, std::string* output = nullptr);

// A JACK server of this test's own, started by the recipe the scripts use
// too (tools/scripts/private_jackd.sh): jackd with the dummy driver,
// without realtime scheduling, under a name no other server uses. While it
// lives, this process's JACK clients talk to it (JACK_DEFAULT_SERVER).
class PrivateJackServer {
public:
  struct Options {
    // Otherwise the name is taken and the server waits for start().
    bool startNow = true;
    // The jackd program; empty for the recipe's own (which a test run may
    // replace through MIXCONTROL_JACKD).
    std::string jackd;
  };

  PrivateJackServer() : PrivateJackServer(Options{}) {}
  explicit PrivateJackServer(Options options);
  ~PrivateJackServer();
  PrivateJackServer(const PrivateJackServer&) = delete;
  PrivateJackServer& operator=(const PrivateJackServer&) = delete;

  // Whether the server came up and answers.
  bool running() const { return running_; }
  // Why the last start failed, with what jackd printed; empty otherwise.
  const std::string& failure() const { return failure_; }
  const std::string& name() const { return name_; }
  // Starts the server (again, after stop()) under the same name; whether it
  // came up. A jackd that ends before it answers fails the start at once,
  // unless it found JACK's registry full of other programs' servers.
  bool start();
  void stop();

private:
  // `again`: JACK's registry was full, or the server was slow to answer.
  enum class Attempt { answered, again, failed };
  Attempt startOnce();
  std::string logTail() const;

  Options options_;
  std::string name_;
  std::string log_;
  std::string failure_;
  pid_t pid_ = -1;
  bool running_ = false;
  int lock_ = -1;
};

}  // namespace mix::test
