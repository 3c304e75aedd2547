#include "midi_plugin/private_jack_server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "plugins/device_link/system/jack_midi_client.h"


namespace mix::test {

namespace {

using namespace std::chrono_literals;

std::string uniqueName() {
  static std::atomic<int> counter{0};
  return "mixtest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

pid_t spawnTiedToThisProcess(const std::vector<char*>& argv, std::array<int, 3> stdio) {
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  // In the child only what is safe after fork: a test that crashes must not
  // leave its server (or simulator) running.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(1);
  for (int fd = 0; fd < 3; ++fd) {
    int source = stdio[fd] >= 0 ? stdio[fd] : ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (source >= 0 && source != fd) ::dup2(source, fd);
  }
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

PrivateJackServer::PrivateJackServer(Options options) : options_(options), name_(uniqueName()) {
  ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  // JACK keeps at most eight servers per user in one registry that every
  // server shares, and servers coming and going side by side under load
  // have crashed their clients; so these tests run their servers one at a
  // time, whatever the test runner's parallelism.
  lock_ = ::open("/tmp/mixcontrol-private-jack-server.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock_ < 0 || !waitFor([&] { return ::flock(lock_, LOCK_EX | LOCK_NB) == 0; }, 120s)) {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    return;
  }
  if (options_.startNow) start();
}

bool PrivateJackServer::start() {
  if (lock_ < 0) return false;
  if (running_) return true;
  auto until = std::chrono::steady_clock::now() + 120s;
  // Other programs' servers may still fill the registry: a start that
  // fails for want of a slot is tried again.
  for (int attempt = 0; !running_ && std::chrono::steady_clock::now() < until; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100 + (::getpid() + attempt * 37) % 400));
    if (!spawn()) return false;
    bool exited = false;
    running_ = waitFor(
        [&] {
          if (::waitpid(pid_, nullptr, WNOHANG) == pid_) exited = true;
          return exited || JackMidiClient::serverAnswers("probe");
        },
        10s);
    running_ = running_ && !exited;
    if (exited) pid_ = -1;
    if (!running_) stop();
  }
  return running_;
}

bool PrivateJackServer::spawn() {
  // The first -r is the server's "no realtime", the second the driver's
  // rate; -t gives clients time on a machine busy with other tests.
  std::vector<std::string> args{"jackd", "-n", name_, "-r", "-t", "5000", "-d", "dummy", "-r", "48000", "-p", "256"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = spawnTiedToThisProcess(argv, {-1, -1, -1});
  return pid_ > 0;
}

PrivateJackServer::~PrivateJackServer() {
  stop();
  if (lock_ >= 0) ::close(lock_);
}

void PrivateJackServer::stop() {
  running_ = false;
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  bool ended = waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 5s);
  if (!ended) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  // A server stopped under its clients leaves their semaphores behind.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored)) {
    if (entry.path().filename().string().find("_" + name_ + "_") != std::string::npos) {
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

}  // namespace mix::test
