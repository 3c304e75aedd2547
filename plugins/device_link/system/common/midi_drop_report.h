#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace mix {

// Turns the running counts of MIDI events that a layer accepted and then
// could not deliver into log lines: the first drop at once, then at most
// one line a second, each saying how many went since the line before, so a
// flood of drops neither floods the log nor hides a count.
//
// On ALSA the kernel drops what the program's input pool cannot take and
// says only that it did (a read answers -ENOSPC once): there the incoming
// count is of those answers, and nothing outgoing is counted.
class MidiDropReport {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds interval{1000};

  enum class Service { jack, alsa };

  explicit MidiDropReport(Service service = Service::jack) : service_(service) {}

  struct Counts {
    // Queued for sending, then too long for the port's buffer or left
    // behind by a port that went away.
    std::uint64_t outgoing = 0;
    // Received while the queue to the receiving thread was full.
    std::uint64_t incoming = 0;
    bool operator==(const Counts&) const = default;
  };

  // The line to write now for these totals, if any; drops that fall within
  // a second of the last line wait for due().
  std::optional<std::string> update(Counts totals, Clock::time_point now);
  // When the drops held back are to be written; none when nothing waits.
  std::optional<Clock::time_point> due() const;
  // The line for whatever is held back, at once (the layer is closing).
  std::optional<std::string> flush(Counts totals);

private:
  std::string line(Counts totals);

  Service service_;
  Counts reported_;
  std::optional<Clock::time_point> lastLine_;
  bool owed_ = false;
};

}  // namespace mix
