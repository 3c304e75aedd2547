#pragma once

#include <map>
#include <string>
#include <vector>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/midi/midi_device_service.h"
#include "runtime/container.h"
#include "runtime/reactive/lifetime.h"
#include "runtime/reactive/subject.h"
#include "runtime/reactive/subscription.h"

namespace mix {

// The one line the screen shows while the mixer is not live, saying why.
// Several parts of the link may have something to say; each publishes its
// own text (and logs it), and the line is the first non-empty text in the
// order of `Source`.
class LinkDiagnosticsService {
public:
  // Earlier stages first: when the search has something to say, what a
  // later stage last said is out of date.
  enum class Source { search, handshake };

  static const Provider<LinkDiagnosticsService> provider;

  LinkDiagnosticsService(MidiDeviceService& device, DeviceInitializationService& initialization);

  // Replays the current line; empty when there is nothing to say. Published
  // only when it changes.
  Stream<std::string> line() const { return line_.stream(); }

private:
  void follow(Source source, const Stream<std::string>& texts);
  void show(Source source, std::string text);

  // Each source's latest text, in the order of `Source`.
  std::map<Source, std::string> texts_;
  std::vector<Subscription> sources_;
  ReplayingSubject<std::string> line_{std::string()};
  Lifetime lifetime_;
};

}  // namespace mix
