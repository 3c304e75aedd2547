#include "plugins/device_link/message_event_stream_handler.h"

#include <charconv>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/channels/message_codec.h"
#include "runtime/channels/method_codec.h"
#include "runtime/debug_log.h"
#include "runtime/scheduling/scheduler.h"

namespace mix::device_link {

namespace {

// Written on the event loop once the loop has caught up, one line for the
// whole episode rather than one per packet.
void logDropped(std::uint64_t count) {
  if (count == 0) return;
  debugLog("Dropped " + std::to_string(count) + (count == 1 ? " MIDI packet" : " MIDI packets") +
           ": the program fell behind.");
}

}  // namespace

// The take runs on the loop and holds the queue, not this handler, which
// may be gone by then.
void MessageEventStreamHandler::arrangeTake(const EventSink& sink, const std::shared_ptr<PacketQueue>& queue) {
  sink.successBatchEncoded(BatchWriter([queue](MessageBatch& events) {
    // Takes run on the loop, one at a time: one batch serves them all.
    static thread_local PacketQueue::Batch batch;
    queue->take(batch);
    logDropped(batch.dropped);
    if (batch.lost) encodeLossEvent(events.add(), batch.dropped);
    for (const auto& packet : batch.packets) encodePacketEvent(events.add(), packet.source, packet.bytes);
    // The packets' bytes go now; the batch keeps only its room.
    batch.packets.clear();
  }));
}

Bytes MessageEventStreamHandler::encodePacketEvent(std::uint32_t source, const Bytes& bytes) {
  Bytes out;
  encodePacketEvent(out, source, bytes);
  return out;
}

void MessageEventStreamHandler::encodePacketEvent(Bytes& out, std::uint32_t source, const Bytes& bytes) {
  char digits[16];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), source).ptr;
  const std::string_view handle(digits, static_cast<std::size_t>(end - digits));
  static constexpr std::string_view handleKey = "handleId", messageKey = "msg";
  out.clear();
  out.reserve(1 + 2 + keySize(handleKey.size()) + textSize(handle.size()) + keySize(messageKey.size()) +
              bytesSize(bytes.size()));
  appendSuccessTag(out);
  // The keys in the map's order.
  appendMapHeader(out, 2);
  appendMapKey(out, handleKey);
  appendText(out, handle);
  appendMapKey(out, messageKey);
  appendBytes(out, bytes);
}

void MessageEventStreamHandler::encodeLossEvent(Bytes& out, std::uint64_t packets) {
  out.clear();
  appendSuccessTag(out);
  appendValue(out, Value(Value::Map{{"inputLost", Value(static_cast<std::int64_t>(packets))}}));
}

std::optional<Error> MessageEventStreamHandler::onListen(const Value&, EventSink sink) {
  std::lock_guard lock(mutex_);
  eventSink_ = std::move(sink);
  // Packets of an earlier listen are not this listener's.
  logDropped(queue_->clear());
  // What waited out a hold is taken for this listener, through a sink of
  // its own: the queue may outlive the handler.
  queue_->holdTakes(Scheduler::current(), [sink = eventSink_, queue = std::weak_ptr<PacketQueue>(queue_)] {
    if (auto q = queue.lock()) arrangeTake(sink, q);
  });
  return std::nullopt;
}

std::optional<Error> MessageEventStreamHandler::onCancel(const Value&) {
  std::lock_guard lock(mutex_);
  eventSink_ = EventSink();
  logDropped(queue_->clear());
  queue_->stopHolding();
  return std::nullopt;
}

void MessageEventStreamHandler::onLostMIDIInput(std::uint64_t packets) {
  std::lock_guard lock(mutex_);
  if (!eventSink_) return;
  if (!queue_->lose(packets)) return;
  arrangeTake(eventSink_, queue_);
}

void MessageEventStreamHandler::onReceivedMIDIMessage(std::uint32_t id, Bytes message) {
  std::lock_guard lock(mutex_);
  if (!eventSink_) return;
  if (!queue_->push(id, std::move(message))) return;
  arrangeTake(eventSink_, queue_);
}

}  // namespace mix::device_link
