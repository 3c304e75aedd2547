#include "plugins/device_link/message_event_stream_handler.h"

#include <string>

namespace mix::device_link {

std::optional<Error> MessageEventStreamHandler::onListen(const Value&, EventSink sink) {
  std::lock_guard lock(mutex_);
  eventSink_ = std::move(sink);
  return std::nullopt;
}

std::optional<Error> MessageEventStreamHandler::onCancel(const Value&) {
  std::lock_guard lock(mutex_);
  eventSink_ = EventSink();
  return std::nullopt;
}

void MessageEventStreamHandler::onReceivedMIDIMessage(std::uint32_t id, Bytes message) {
  Value event(Value::Map{{"handleId", std::to_string(id)}, {"msg", std::move(message)}});
  std::lock_guard lock(mutex_);
  if (eventSink_) eventSink_.success(event);
}

}  // namespace mix::device_link
