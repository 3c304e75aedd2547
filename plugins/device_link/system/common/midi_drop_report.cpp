/*
 * Turns running drop totals into log text by subtracting the totals last written, so each line
 * covers only what is new. update() writes or holds back, due() tells when a held count may go
 * out, and flush() writes regardless of the time. All written lines pass through line(), which
 * moves the baseline on.
 */
#include "plugins/device_link/system/common/midi_drop_report.h"

namespace mix {

namespace {

std::string events(std::uint64_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? " event" : " events");
}

}  // namespace

std::optional<std::string> MidiDropReport::update(Counts totals, Clock::time_point now) {
  if (totals == reported_) return std::nullopt;
  if (lastLine_ && now - *lastLine_ < interval) {
    // The totals are cumulative, so a flag is enough: with 3 reported, later totals of 5 and 9
    // held back give one line of 6.
    owed_ = true;
    return std::nullopt;
  }
  lastLine_ = now;
  return line(totals);
}

std::optional<MidiDropReport::Clock::time_point> MidiDropReport::due() const {
  if (!owed_ || !lastLine_) return std::nullopt;
  // At exactly this time update() no longer holds back, since it compares with a strict less-than.
  return *lastLine_ + interval;
}

std::optional<std::string> MidiDropReport::flush(Counts totals) {
  if (totals == reported_) return std::nullopt;
  return line(totals);
}

std::string MidiDropReport::line(Counts totals) {
  if (service_ == Service::alsa) {
    // Unsigned subtraction: totals must never fall below those last reported, or the difference
    // wraps.
    const std::uint64_t times = totals.incoming - reported_.incoming;
    reported_ = totals;
    owed_ = false;
    return "ALSA MIDI: the kernel dropped incoming events " + std::to_string(times) +
           (times == 1 ? " time" : " times") + " (the program's input pool was full); " +
           std::to_string(totals.incoming) + " since the client opened";
  }
  std::string text = "JACK MIDI: dropped ";
  const std::uint64_t outgoing = totals.outgoing - reported_.outgoing;
  const std::uint64_t incoming = totals.incoming - reported_.incoming;
  if (outgoing) text += events(outgoing, "outgoing") + " (longer than the port buffer takes, or the port gone)";
  if (outgoing && incoming) text += " and ";
  if (incoming) text += events(incoming, "incoming") + " (receive queue full)";
  text += "; " + std::to_string(totals.outgoing + totals.incoming) + " since the client opened";
  reported_ = totals;
  owed_ = false;
  return text;
}

}  // namespace mix
