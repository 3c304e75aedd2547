#include "app_core/providers/midi/midi_message_service.h"

#include <memory>
#include <string>

#include "runtime/debug_log.h"

namespace mix {

const Provider<MidiMessageService> MidiMessageService::provider{
    [](Container& c) { return std::make_unique<MidiMessageService>(c.read(MidiDeviceService::provider)); }};

MidiMessageService::MidiMessageService(MidiDeviceService& device) : device_(device) {
  received_ = device_.receivedMessages().listen(
      lifetime_.guard([this](const MidiMessage& m) { handleMidiMessage(m); }));
  // Every packet feeds one reassembly state, whatever its source: what an
  // old pair left pending must not become the start of the next pair's
  // first message.
  pairs_ = device_.connectedDevice().distinct().listen(
      lifetime_.guard([this](const std::optional<MidiDeviceInfo>&) { receiver_ = SysExReceiver{}; }));
}

void MidiMessageService::handleMidiMessage(const MidiMessage& message) {
  receiver_ = SysExReceiver::receive(std::move(receiver_), message.msg);
  for (int i = 0; i < receiver_.dropped; ++i) {
    debugLog("Dropped a System Exclusive message longer than " + std::to_string(SysExReceiver::maxMessageLength) +
             " bytes.");
  }
  // Copies, so that the next packet's reassembly can reuse the room of
  // these messages.
  for (const auto& m : receiver_.completed) messages_.addCopy(m);
}

Future<Unit> MidiMessageService::send(const std::vector<int>& bytes) { return device_.sendMessage(bytes); }

}  // namespace mix
