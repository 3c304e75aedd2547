#pragma once

#include <memory>
#include <mutex>

#include "plugins/device_link/midi_device_manager.h"
#include "plugins/device_link/packet_queue.h"
#include "runtime/channels/event_channel.h"

namespace mix::device_link {

// Serves "device_link/message_event": each received packet, while somebody
// listens, as {"handleId": source in decimal, "msg": the bytes}, in the
// order received. Packets that arrive while nobody listens are lost.
//
// Packets wait in one bounded queue, and the loop takes all that have piled
// up in one task: a loop that falls behind costs neither unbounded memory
// nor a task per packet that would crowd out its timers. While packets keep
// coming, the queue holds takes off for a little over a frame of the
// display (PacketQueue::holdTime). Beyond the queue's bounds the oldest
// give way, and one log line counts them, with those the MIDI service
// dropped before them (onLostMIDIInput). Whenever received data was lost,
// the listener is told before the packets that came after the loss, with
// {"inputLost": the packets counted, 0 when the service could not count
// them}: what it missed may have been a change of a setting.
class MessageEventStreamHandler : public StreamHandler, public MIDIMessageDelegate {
public:
  std::optional<Error> onListen(const Value& arguments, EventSink sink) override;
  std::optional<Error> onCancel(const Value& arguments) override;

  // The MIDI service's receiving thread: ALSA's receive thread, or on JACK
  // the event loop, in a task of its own.
  void onReceivedMIDIMessage(std::uint32_t id, Bytes message) override;
  void onLostMIDIInput(std::uint64_t packets) override;

  // Event loop, once a message has gone out: what comes back is taken at
  // once, never held (PacketQueue::awaitReply).
  void awaitReply() { queue_->awaitReply(); }

  // One packet's event, {"handleId": the source's reference as decimal
  // text, "msg": the bytes}, encoded as the channel carries it: written
  // straight into its buffer rather than built as a Value first.
  static Bytes encodePacketEvent(std::uint32_t source, const Bytes& bytes);
  // The same written over `out`, whose room is reused.
  static void encodePacketEvent(Bytes& out, std::uint32_t source, const Bytes& bytes);
  // The event that tells of lost input, {"inputLost": packets}, encoded.
  static void encodeLossEvent(Bytes& out, std::uint64_t packets);

private:
  // One task of the loop that takes what waits in the queue.
  static void arrangeTake(const EventSink& sink, const std::shared_ptr<PacketQueue>& queue);

  // Listen and cancel write the sink on the event loop while packets read
  // it on the receiving thread. Both also empty the queue under the lock, so
  // no packet received before a cancel goes out after it. Nothing calls out
  // under it but to post, so a packet handed on by the loop itself never
  // finds it held.
  std::mutex mutex_;
  EventSink eventSink_;
  const std::shared_ptr<PacketQueue> queue_ = std::make_shared<PacketQueue>();
};

}  // namespace mix::device_link
