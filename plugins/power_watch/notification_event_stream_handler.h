#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <cstdint>
#include <optional>

#include "runtime/channels/event_channel.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

// Serves "power_watch/notification_event": 1 just before the system sleeps,
// 2 once it has woken, taken from logind's PrepareForSleep signal on the
// system bus. Lives on the main thread; the bus delivers its signals there.
//
// While anybody listens it also holds a logind "delay" inhibitor for sleep,
// so the system waits for the app to let go of the interface before it
// suspends. The lock is let go when the app says it is ready
// (readyForSleep), or kReadyForSleepCap after the sleep event at the
// latest, so an app that never answers costs the system only that long.
// Without a system bus or without logind, listening still succeeds and
// simply nothing is ever reported.
class NotificationEventStreamHandler : public QObject, public StreamHandler {
  Q_OBJECT
public:
  static constexpr Duration kReadyForSleepCap{2000};

  // The cap's timer runs on `timers`, or on the current scheduler when none
  // is given.
  explicit NotificationEventStreamHandler(Scheduler* timers = nullptr);
  ~NotificationEventStreamHandler() override;

  std::optional<Error> onListen(const Value& arguments, EventSink sink) override;
  std::optional<Error> onCancel(const Value& arguments) override;

  // The app has let go of what it must before a sleep: releases the lock
  // held for the sleep that has begun. False, and nothing changes, when no
  // sleep has begun or its lock is already gone; outside a sleep the lock
  // belongs to the next one and stays.
  bool readyForSleep();

private Q_SLOTS:
  void prepareForSleep(bool start);

private:
  void addObserver();
  void removeObservers();
  void willSleepNotification();
  void didWakeNotification();
  void takeSleepLock();
  void releaseSleepLock();

  Scheduler* timers_;
  EventSink eventSink_;
  // One per listen since the last cancel: each signal is reported once per
  // listen, while the bus subscription itself is made only once.
  int observations_ = 0;
  // Between PrepareForSleep(true) and PrepareForSleep(false).
  bool sleeping_ = false;
  QDBusUnixFileDescriptor sleepLock_;
  // Runs from the sleep event until the lock goes.
  Timer releaseCap_;
  bool lockRequested_ = false;
  // Bumped by cancel so that an Inhibit reply still on its way is dropped.
  std::uint64_t lockGeneration_ = 0;
};

}  // namespace mix
