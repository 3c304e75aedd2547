/*
 * Keeps the sink that listening hands over and sends each MIDI setup change into it as a number,
 * until cancelling replaces it with an empty one.
 */
#include "plugins/device_link/notification_event_stream_handler.h"

namespace mix::device_link {

std::optional<Error> NotificationEventStreamHandler::onListen(const Value&, EventSink sink) {
  std::lock_guard lock(mutex_);
  eventSink_ = std::move(sink);
  return std::nullopt;
}

std::optional<Error> NotificationEventStreamHandler::onCancel(const Value&) {
  std::lock_guard lock(mutex_);
  eventSink_ = EventSink();
  return std::nullopt;
}

void NotificationEventStreamHandler::onReceivedMIDINotification(MIDINotificationEvent event) {
  std::lock_guard lock(mutex_);
  // Without a sink the event is lost, not kept for a later listener.
  if (eventSink_) eventSink_.success(Value(event == MIDINotificationEvent::objectAdded ? 1 : 2));
}

}  // namespace mix::device_link
