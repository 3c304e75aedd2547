#include "plugins/device_link/message_event_stream_handler.h"

#include <string>
#include <utility>
#include <vector>

#include "runtime/debug_log.h"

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

std::optional<Error> MessageEventStreamHandler::onListen(const Value&, EventSink sink) {
  std::lock_guard lock(mutex_);
  eventSink_ = std::move(sink);
  // Packets of an earlier listen are not this listener's.
  logDropped(queue_->clear());
  return std::nullopt;
}

std::optional<Error> MessageEventStreamHandler::onCancel(const Value&) {
  std::lock_guard lock(mutex_);
  eventSink_ = EventSink();
  logDropped(queue_->clear());
  return std::nullopt;
}

void MessageEventStreamHandler::onReceivedMIDIMessage(std::uint32_t id, Bytes message) {
  std::lock_guard lock(mutex_);
  if (!eventSink_) return;
  if (!queue_->push(id, std::move(message))) return;
  // The take runs on the loop and holds the queue, not this handler, which
  // may be gone by then.
  eventSink_.successBatch([queue = queue_] {
    PacketQueue::Batch batch = queue->take();
    logDropped(batch.dropped);
    std::vector<Value> events;
    events.reserve(batch.packets.size());
    for (auto& packet : batch.packets) {
      events.emplace_back(
          Value::Map{{"handleId", std::to_string(packet.source)}, {"msg", std::move(packet.bytes)}});
    }
    return events;
  });
}

}  // namespace mix::device_link
