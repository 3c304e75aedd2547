#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <cstdint>
#include <optional>

#include "runtime/event_channel.h"

namespace mix {

// Serves "power_watch/notification_event": 1 just before the system sleeps,
// 2 once it has woken, taken from logind's PrepareForSleep signal on the
// system bus. Lives on the main thread; the bus delivers its signals there.
//
// While anybody listens it also holds a logind "delay" inhibitor for sleep,
// so the system waits for the app to let go of the interface before it
// suspends. Without a system bus or without logind, listening still
// succeeds and simply nothing is ever reported.
class NotificationEventStreamHandler : public QObject, public StreamHandler {
  Q_OBJECT
public:
  NotificationEventStreamHandler();
  ~NotificationEventStreamHandler() override;

  std::optional<Error> onListen(const Value& arguments, EventSink sink) override;
  std::optional<Error> onCancel(const Value& arguments) override;

private Q_SLOTS:
  void prepareForSleep(bool start);

private:
  void addObserver();
  void removeObservers();
  void willSleepNotification();
  void didWakeNotification();
  void takeSleepLock();
  void releaseSleepLock();

  EventSink eventSink_;
  // One per listen since the last cancel: each signal is reported once per
  // listen, while the bus subscription itself is made only once.
  int observations_ = 0;
  // Between PrepareForSleep(true) and PrepareForSleep(false).
  bool sleeping_ = false;
  QDBusUnixFileDescriptor sleepLock_;
  bool lockRequested_ = false;
  // Bumped by cancel so that an Inhibit reply still on its way is dropped.
  std::uint64_t lockGeneration_ = 0;
};

}  // namespace mix
