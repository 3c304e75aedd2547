/*
 * Starts kr-sim with pipes on its standard streams and collects what it prints. One thread per
 * output pipe splits the text into lines and stores them under a shared mutex, from which the
 * accessors copy or search. The exit status is kept once the child has been reaped, and later
 * waits and stops answer from it. Destruction stops the child first, since the reader threads end
 * only when their pipes do.
 */
#include "midi_plugin/kr_sim_process.h"

#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "midi_plugin/private_jack_server.h"


namespace mix::test {

namespace {

using namespace std::chrono_literals;

}  // namespace

std::string KrSimProcess::path() {
  std::error_code error;
  // The link names the running test program itself, so the result does not depend on the working
  // directory.
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  auto sim = self.parent_path() / "kr-sim";
  return std::filesystem::exists(sim) ? sim.string() : std::string();
}

KrSimProcess::KrSimProcess(const std::vector<std::string>& args) {
  std::string program = path();
  // pid_ stays -1 on an early return, so started() answers false and stop() has nothing to do.
  if (program.empty()) return;
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return;
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of all, which must stay alive and unchanged until the spawn.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child's ends are duplicated onto 0, 1 and 2; ours must not leak
  // into it, or its standard input would never see an end.
  for (int fd : {in[1], out[0], err[0]}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  pid_ = spawnTiedToThisProcess(argv, {in[0], out[1], err[1]});
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  stdin_ = in[1];
  outReader_ = std::thread([this, fd = out[0]] { read(fd, output_); });
  errReader_ = std::thread([this, fd = err[0]] { read(fd, errors_); });
}

KrSimProcess::~KrSimProcess() {
  // Must come before the joins: a reader blocks in read until the child's end of its pipe is
  // closed.
  stop();
  if (stdin_ >= 0) ::close(stdin_);
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
}

// Runs on a reader thread. With "ab\ncd" read, "ab" is stored and "cd" waits in pending for its
// newline. The lock is held only while a line is stored, so the accessors do not wait for the
// child to print.
void KrSimProcess::read(int fd, std::vector<std::string>& into) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      std::lock_guard lock(mutex_);
      into.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
  }
  ::close(fd);
}

bool KrSimProcess::command(const std::string& line) {
  std::string text = line + "\n";
  // True only when the whole line was written.
  return stdin_ >= 0 && ::write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::vector<std::string> KrSimProcess::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

std::vector<std::string> KrSimProcess::errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

bool KrSimProcess::printed(const std::string& line) const {
  std::lock_guard lock(mutex_);
  return std::find(output_.begin(), output_.end(), line) != output_.end();
}

std::optional<int> KrSimProcess::waitForExit() {
  // A child can be reaped only once, so a known status is answered without another waitpid.
  if (status_ || pid_ <= 0) return status_;
  int status = 0;
  if (waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 5s)) {
    // A death by signal is reported as a shell does: SIGTERM, 15, gives 143.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return status_;
}

std::optional<int> KrSimProcess::stop() {
  if (status_ || pid_ <= 0) return status_;
  ::kill(pid_, SIGTERM);
  if (auto status = waitForExit()) return status;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  // Marks the child as reaped, so that a later call neither signals nor waits for its old pid.
  status_ = -1;
  return std::nullopt;
}

}  // namespace mix::test
