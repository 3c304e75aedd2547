#pragma once

#include <optional>
#include <vector>

#include "app_core/models/midi/sys_ex.h"
#include "app_core/providers/midi/midi_message_service.h"

namespace mix {

// Asks the interface who it is.
class IdentityRequestService {
public:
  static const Provider<IdentityRequestService> provider;

  explicit IdentityRequestService(MidiMessageService& messages);

  // Cold: sends the identity request when listened to; each accepted reply
  // is published on onReply before it reaches this stream's listener.
  Stream<IdentityReply> send();
  // No replay.
  Stream<IdentityReply> onReply() const { return onReply_.stream(); }

private:
  MidiMessageService& messages_;
  ForwardingSubject<IdentityReply> onReply_;
};

}  // namespace mix
