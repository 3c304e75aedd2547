#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "device_link/device_link_platform.h"
#include "runtime/channels/binary_messenger.h"
#include "runtime/channels/event_channel.h"
#include "runtime/channels/event_stream.h"
#include "runtime/channels/method_channel.h"

namespace mix {

// The MIDI bridge over the three "device_link/..." channels. Malformed
// replies and events are dropped silently; an absent reply counts as false
// or an empty list; failures of the channel itself reach the caller.
class PlatformChannelDeviceLink : public DeviceLinkPlatform {
public:
  explicit PlatformChannelDeviceLink(BinaryMessenger& messenger);

  Future<std::vector<MidiDevice>> getMidiDevices(Direction direction) override;
  Future<bool> connect(const std::string& handleId, Direction direction) override;
  Future<bool> disconnect(const std::string& handleId, Direction direction) override;
  Future<bool> sendMessage(const std::string& handleId, const std::vector<int>& bytes) override;
  Future<MidiServiceStatus> getMidiServiceStatus() override;
  Stream<MidiMessage> getMessageEventStream() override;
  Stream<MidiInputLoss> getInputLossStream() override;
  Stream<MidiNotification> getNotificationEventStream() override;

  // The "sendMessage" call as encodeMethodCall writes it, {"handleId":
  // text, "msg": the low eight bits of each byte}, written straight into
  // the message without a Value; `packed` is room for the bytes that keeps
  // its size from call to call.
  static Bytes encodeSendMessageCall(std::string_view handleId, const std::vector<int>& bytes, Bytes& packed);

private:
  Future<bool> invokeForTruth(const std::string& method, const Value& arguments);
  // The message channel's one broadcast, which the packets and the losses
  // are both read from: a second would listen to the plug-in again.
  const Stream<EncodedEvent>& messageEvents();

  MethodChannel methodChannel_;
  EventChannel notificationChannel_;
  EventChannel messageChannel_;
  std::optional<Stream<MidiNotification>> notificationStream_;
  std::optional<Stream<EncodedEvent>> messageEvents_;
  std::optional<Stream<MidiMessage>> messageStream_;
  std::optional<Stream<MidiInputLoss>> inputLossStream_;
  Bytes packed_;
};

}  // namespace mix
