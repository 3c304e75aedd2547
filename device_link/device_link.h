/*
 * Gives callers a value-type way to the MIDI service: objects hold no data, so any two are
 * interchangeable and reach the same platform object and its streams.
 */
#pragma once

#include "device_link/device_link_platform.h"

namespace mix {

// The facade the services hold: stateless, every operation forwards to the
// process-wide platform instance.
class DeviceLink {
public:
  constexpr DeviceLink() = default;
  Future<std::vector<MidiDevice>> getMidiDevices(Direction d) const { return p().getMidiDevices(d); }
  // h is passed on as the platform's handleId, together with a direction; sendMessage takes the
  // handle alone.
  Future<bool> connect(const std::string& h, Direction d) const { return p().connect(h, d); }
  Future<bool> disconnect(const std::string& h, Direction d) const { return p().disconnect(h, d); }
  Future<bool> sendMessage(const std::string& h, const std::vector<int>& bytes) const { return p().sendMessage(h, bytes); }
  Future<MidiServiceStatus> getMidiServiceStatus() const { return p().getMidiServiceStatus(); }
  Stream<MidiMessage> getMessageEventStream() const { return p().getMessageEventStream(); }
  Stream<MidiInputLoss> getInputLossStream() const { return p().getInputLossStream(); }
  Stream<MidiNotification> getNotificationEventStream() const { return p().getNotificationEventStream(); }

private:
  // Looked up on each call instead of kept as a member, so constructing a DeviceLink, even as a
  // constant, does not create the platform.
  static DeviceLinkPlatform& p() { return DeviceLinkPlatform::instance(); }
};

}  // namespace mix
