#include "tools/kr_sim/alsa_raw_midi_sim_port.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace mix {

namespace {

// alsa-lib writes every failed open to standard error; the simulator says
// what went wrong in one line of its own.
void silent(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::unique_ptr<AlsaRawMidiSimPort> AlsaRawMidiSimPort::open(const SimOptions& options, Receive receive, Lost lost,
                                                             std::string& error) {
  auto port = std::make_unique<AlsaRawMidiSimPort>();
  port->device_ = options.rawMidi.value_or("");
  port->receive_ = std::move(receive);
  port->lost_ = std::move(lost);
  snd_lib_error_set_handler(silent);
  // Non-blocking: a device another program holds is refused at once rather
  // than waited for, and neither thread can hang in the library. Append:
  // each packet goes into the output buffer whole or not at all, so a full
  // buffer never leaves half a message on the line.
  int result = snd_rawmidi_open(&port->in_, &port->out_, port->device_.c_str(),
                                SND_RAWMIDI_NONBLOCK | SND_RAWMIDI_APPEND);
  if (result < 0) {
    port->in_ = port->out_ = nullptr;
    error = "cannot open the rawmidi device " + port->device_ + " for input and output: " + snd_strerror(result);
    return nullptr;
  }
  port->wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (port->wakeFd_ < 0) {
    error = "cannot make an event descriptor for the rawmidi reader";
    return nullptr;
  }
  port->reader_ = std::thread([self = port.get()] { self->receiveLoop(); });
  return port;
}

AlsaRawMidiSimPort::~AlsaRawMidiSimPort() {
  stop_.store(true, std::memory_order_release);
  if (wakeFd_ >= 0) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
  }
  if (reader_.joinable()) reader_.join();
  if (in_) snd_rawmidi_close(in_);
  if (out_) snd_rawmidi_close(out_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool AlsaRawMidiSimPort::send(std::span<const std::uint8_t> packet) {
  // Whole or nothing (append mode): -EAGAIN is a full output buffer, which
  // the caller reports as a refused message.
  ssize_t written = snd_rawmidi_write(out_, packet.data(), packet.size());
  return written == static_cast<ssize_t>(packet.size());
}

std::string AlsaRawMidiSimPort::description() const { return "ALSA rawmidi " + device_ + " open"; }

void AlsaRawMidiSimPort::receiveLoop() {
  int count = snd_rawmidi_poll_descriptors_count(in_);
  if (count < 0) count = 0;
  std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
  snd_rawmidi_poll_descriptors(in_, fds.data(), static_cast<unsigned>(count));
  fds.back() = pollfd{wakeFd_, POLLIN, 0};

  auto gone = [this] {
    if (!stop_.load(std::memory_order_acquire)) lost_();
  };
  std::vector<std::uint8_t> buffer(256);
  while (!stop_.load(std::memory_order_acquire)) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return gone();
    }
    if (stop_.load(std::memory_order_acquire)) return;
    unsigned short events = 0;
    snd_rawmidi_poll_descriptors_revents(in_, fds.data(), static_cast<unsigned>(count), &events);
    // A device that is unplugged (the gadget unbound) reports an error
    // rather than data; reading on would spin.
    if (events & (POLLERR | POLLHUP | POLLNVAL)) return gone();
    if (!(events & POLLIN)) continue;
    for (;;) {
      ssize_t n = snd_rawmidi_read(in_, buffer.data(), buffer.size());
      if (n == -EAGAIN || n == 0) break;
      if (n == -EINTR) continue;
      if (n < 0) return gone();
      receive_(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n));
    }
  }
}

}  // namespace mix
