#pragma once

#include <string>
#include <vector>

#include "device_link/direction.h"
#include "device_link/midi_device.h"
#include "device_link/midi_input_loss.h"
#include "device_link/midi_message.h"
#include "device_link/midi_notification.h"
#include "device_link/midi_service_status.h"
#include "runtime/reactive/future.h"
#include "runtime/reactive/stream.h"

namespace mix {

// What the app needs of the system MIDI service.
class DeviceLinkPlatform {
public:
  virtual ~DeviceLinkPlatform() = default;

  virtual Future<std::vector<MidiDevice>> getMidiDevices(Direction direction) = 0;
  virtual Future<bool> connect(const std::string& handleId, Direction direction) = 0;
  virtual Future<bool> disconnect(const std::string& handleId, Direction direction) = 0;
  virtual Future<bool> sendMessage(const std::string& handleId, const std::vector<int>& bytes) = 0;
  // Which MIDI service is in use and why the others are not; all unknown
  // when the plug-in says nothing usable.
  virtual Future<MidiServiceStatus> getMidiServiceStatus() = 0;
  // Every call returns the same stream.
  virtual Stream<MidiMessage> getMessageEventStream() = 0;
  // Each loss of received data, at its place among the messages: after
  // the packets that came before it, before those that came after.
  virtual Stream<MidiInputLoss> getInputLossStream() = 0;
  virtual Stream<MidiNotification> getNotificationEventStream() = 0;

  // The process-wide instance, made on first use: always the channel client.
  static DeviceLinkPlatform& instance();
};

}  // namespace mix
