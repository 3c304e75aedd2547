#pragma once

#include "app_core/models/parameter_change.h"
#include "app_core/providers/midi/midi_message_service.h"

namespace mix {

// Parameter changes in both directions: decodes what the interface sends,
// encodes and sends what the app changes.
class ParameterChangeService {
public:
  static const Provider<ParameterChangeService> provider;

  explicit ParameterChangeService(MidiMessageService& messages);

  // No replay.
  Stream<ParameterChange> onParameterChange() const { return onParameterChange_.stream(); }

  // Completes once the MIDI service has taken the change; fails when the
  // interface did not get it.
  Future<Unit> send(const ParameterChange& change);

private:
  std::optional<ParameterChange> handleMessage(const std::vector<int>& message);

  MidiMessageService& messages_;
  ForwardingSubject<ParameterChange> onParameterChange_;
  Subscription received_;
  Lifetime lifetime_;
};

}  // namespace mix
