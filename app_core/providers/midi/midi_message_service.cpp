#include "app_core/providers/midi/midi_message_service.h"

#include <memory>
#include <string>

#include "runtime/debug_log.h"

namespace mix {

const Provider<MidiMessageService> MidiMessageService::provider{
    [](Container& c) { return std::make_unique<MidiMessageService>(c.read(MidiDeviceService::provider)); }};

MidiMessageService::MidiMessageService(MidiDeviceService& device) : device_(device) {
  auto alive = lifetime_.watch();
  received_ = device_.receivedMessages().listen([this, alive](const MidiMessage& m) {
    if (!alive.expired()) handleMidiMessage(m);
  });
}

void MidiMessageService::handleMidiMessage(const MidiMessage& message) {
  receiver_ = SysExReceiver::receive(std::move(receiver_), message.msg);
  for (int i = 0; i < receiver_.dropped; ++i) {
    debugLog("Dropped a System Exclusive message longer than " + std::to_string(SysExReceiver::maxMessageLength) +
             " bytes.");
  }
  for (auto& m : receiver_.completed) messages_.add(std::move(m));
  receiver_.completed.clear();
}

Future<Unit> MidiMessageService::send(const std::vector<int>& bytes) { return device_.sendMessage(bytes); }

}  // namespace mix
