#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "app_core/providers/midi/midi_device_service.h"
#include "runtime/container.h"
#include "runtime/lifetime.h"
#include "runtime/subject.h"
#include "runtime/subscription.h"

namespace mix {

// The one line the screen shows while the mixer is not live, saying why.
// Several parts of the link may have something to say; each publishes its
// own text (and logs it), and the line is the first non-empty text in the
// order of `Source`.
class LinkDiagnosticsService {
public:
  // Earlier stages first: when the search has something to say, what a
  // later stage last said is out of date.
  enum class Source { search, count_ };

  static const Provider<LinkDiagnosticsService> provider;

  explicit LinkDiagnosticsService(MidiDeviceService& device);

  // Replays the current line; empty when there is nothing to say. Published
  // only when it changes.
  Stream<std::string> line() const { return line_.stream(); }

private:
  void follow(Source source, const Stream<std::string>& texts);
  void show(Source source, std::string text);

  std::array<std::string, static_cast<std::size_t>(Source::count_)> texts_;
  std::array<Subscription, static_cast<std::size_t>(Source::count_)> sources_;
  ReplayingSubject<std::string> line_{std::string()};
  Lifetime lifetime_;
};

}  // namespace mix
