#pragma once

#include "app_core/models/global_setting_dump.h"
#include "app_core/providers/midi/midi_message_service.h"

namespace mix {

// Reads every setting of the interface in one exchange.
class GlobalSettingDumpService {
public:
  static const Provider<GlobalSettingDumpService> provider;

  explicit GlobalSettingDumpService(MidiMessageService& messages);

  // Cold: sends the dump request when listened to; each dump is published
  // on onReceiveDump before it reaches this stream's listener.
  Stream<GlobalSettingDump> sendRequest();
  // No replay.
  Stream<GlobalSettingDump> onReceiveDump() const { return onReceiveDump_.stream(); }

private:
  MidiMessageService& messages_;
  ForwardingSubject<GlobalSettingDump> onReceiveDump_;
};

}  // namespace mix
