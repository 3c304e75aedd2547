#pragma once

#include <mutex>

#include "plugins/device_link/midi_device_manager.h"
#include "runtime/channels/event_channel.h"

namespace mix::device_link {

// Serves "device_link/notification_event": 1 when an object was added to
// the MIDI setup, 2 when one was removed, while somebody listens.
class NotificationEventStreamHandler : public StreamHandler, public MIDINotificationDelegate {
public:
  std::optional<Error> onListen(const Value& arguments, EventSink sink) override;
  std::optional<Error> onCancel(const Value& arguments) override;

  void onReceivedMIDINotification(MIDINotificationEvent event) override;

private:
  // Notifications arrive on the event loop like listen and cancel; the lock
  // keeps that an assumption nobody has to check.
  std::mutex mutex_;
  EventSink eventSink_;
};

}  // namespace mix::device_link
