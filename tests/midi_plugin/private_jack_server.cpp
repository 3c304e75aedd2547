#include "midi_plugin/private_jack_server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "plugins/device_link/system/jack/jack_midi_client.h"


namespace mix::test {

namespace {

using namespace std::chrono_literals;

// The scripts' lock too (tools/scripts/lib.sh). Another only for a child
// test run whose servers cannot start and need not queue behind real ones.
std::string lockPath() {
  const char* path = std::getenv("MIXCONTROL_JACK_LOCK");
  return path && *path ? path : "/tmp/mixcontrol-private-jack-server.lock";
}
constexpr auto kLockDeadline = 120s;
// For a server that keeps finding the registry full, or starts too slowly.
constexpr auto kStartDeadline = 120s;
constexpr auto kAnswerDeadline = 10s;

std::string uniqueName() {
  static std::atomic<int> counter{0};
  return "mixtest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

std::string recipePath() { return MIXCONTROL_SOURCE_DIR "/tools/scripts/private_jackd.sh"; }

int runRecipe(const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> all{"bash", recipePath()};
  all.insert(all.end(), args.begin(), args.end());
  return runToEnd(all, output);
}

int runToEnd(std::vector<std::string> args, std::string* output) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2] = {-1, -1};
  if (output && ::pipe2(out, O_CLOEXEC) != 0) return -1;
  const pid_t pid = spawnTiedToThisProcess(argv, {-1, out[1], -1});
  if (out[1] >= 0) ::close(out[1]);
  if (output) {
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
      if (n > 0) output->append(buffer, static_cast<std::size_t>(n));
      else if (errno != EINTR) break;
    }
    ::close(out[0]);
  }
  if (pid <= 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

PrivateJackServer::PrivateJackServer(Options options)
    : options_(std::move(options)),
      name_(uniqueName()),
      log_((std::filesystem::temp_directory_path() / (name_ + "-jackd.log")).string()) {
  // The clients' environment comes from the recipe, as the scripts' does.
  std::string environment;
  if (runRecipe({"client-env", name_}, &environment) != 0 || environment.find("JACK_DEFAULT_SERVER=" + name_) == std::string::npos) {
    failure_ = "no client environment from " + recipePath();
    return;
  }
  std::istringstream lines(environment);
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) ::setenv(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str(), 1);
  }
  // JACK keeps at most eight servers per user in one registry that every
  // server shares, and servers coming and going side by side under load
  // have crashed their clients; so these tests run their servers one at a
  // time, whatever the test runner's parallelism. The lock is held for the
  // whole test, so the wait covers other tests' whole runs.
  const std::string lock = lockPath();
  lock_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock_ < 0 || !waitFor([&] { return ::flock(lock_, LOCK_EX | LOCK_NB) == 0; }, kLockDeadline)) {
    failure_ = lock_ < 0 ? "cannot open " + lock : "another private JACK server held " + lock + " for 120 s";
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    return;
  }
  if (options_.startNow) start();
}

bool PrivateJackServer::start() {
  if (running_) return true;
  if (lock_ < 0) return false;
  // Before this process's first probe opens JACK's metadata store.
  runRecipe({"repair-metadata"});
  const auto until = std::chrono::steady_clock::now() + kStartDeadline;
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100 + (::getpid() + attempt * 37) % 400));
    switch (startOnce()) {
      case Attempt::answered:
        failure_.clear();
        running_ = true;
        return true;
      case Attempt::again:
        if (std::chrono::steady_clock::now() < until) continue;
        return false;
      case Attempt::failed:
        return false;
    }
  }
}

PrivateJackServer::Attempt PrivateJackServer::startOnce() {
  const int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<std::string> args;
  if (!options_.jackd.empty()) args = {"env", "MIXCONTROL_JACKD=" + options_.jackd};
  args.insert(args.end(), {"bash", recipePath(), "serve", name_});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The recipe becomes jackd: this pid is the server's.
  pid_ = spawnTiedToThisProcess(argv, {-1, log, log});
  if (log >= 0) ::close(log);
  if (pid_ <= 0) {
    pid_ = -1;
    failure_ = "cannot start " + recipePath();
    return Attempt::failed;
  }
  int status = 0;
  bool exited = false;
  const bool answered = waitFor(
      [&] {
        exited = ::waitpid(pid_, &status, WNOHANG) == pid_;
        return exited || JackMidiClient::serverAnswers("probe");
      },
      kAnswerDeadline);
  if (answered && !exited) return Attempt::answered;
  if (!exited) {
    stop();
    failure_ = "jackd did not answer within 10 s" + logTail();
    // A loaded machine rather than a broken one.
    return Attempt::again;
  }
  pid_ = -1;
  failure_ = (WIFEXITED(status) ? "jackd exited with status " + std::to_string(WEXITSTATUS(status))
                                : "jackd ended on signal " + std::to_string(WTERMSIG(status))) +
             " before it answered" + logTail();
  // The recipe has freed what killed servers held in JACK's registry; what
  // fills it now are other programs' live servers, which may go.
  std::ifstream in(log_);
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return printed.find("Too many servers already active") != std::string::npos ? Attempt::again : Attempt::failed;
}

std::string PrivateJackServer::logTail() const {
  std::ifstream in(log_);
  std::deque<std::string> last;
  for (std::string line; std::getline(in, line);) {
    last.push_back(line);
    if (last.size() > 8) last.pop_front();
  }
  std::string text;
  for (const auto& line : last) text += "\n  " + line;
  return text.empty() ? std::string() : ":" + text;
}

PrivateJackServer::~PrivateJackServer() {
  stop();
  if (lock_ >= 0) ::close(lock_);
  std::error_code ignored;
  std::filesystem::remove(log_, ignored);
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
  runRecipe({"leftovers", name_});
}

}  // namespace mix::test
