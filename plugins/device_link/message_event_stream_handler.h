#pragma once

#include <mutex>

#include "plugins/device_link/midi_device_manager.h"
#include "runtime/event_channel.h"

namespace mix::device_link {

// Serves "device_link/message_event": each received packet, while somebody
// listens, as {"handleId": source in decimal, "msg": the bytes}. Packets
// that arrive while nobody listens are lost.
class MessageEventStreamHandler : public StreamHandler, public MIDIMessageDelegate {
public:
  std::optional<Error> onListen(const Value& arguments, EventSink sink) override;
  std::optional<Error> onCancel(const Value& arguments) override;

  // The MIDI service's receive thread.
  void onReceivedMIDIMessage(std::uint32_t id, Bytes message) override;

private:
  // Listen and cancel write the sink on the event loop while packets read
  // it on the receive thread. An event is handed to the sink under the
  // lock, so none goes out through a sink after its cancel has returned.
  std::mutex mutex_;
  EventSink eventSink_;
};

}  // namespace mix::device_link
