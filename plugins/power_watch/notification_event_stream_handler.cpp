#include "plugins/power_watch/notification_event_stream_handler.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace mix {

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kPrepareForSleep = QStringLiteral("PrepareForSleep");

// Shown by tools that list inhibitors (systemd-inhibit --list).
QString lockHolderName() {
  QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("mixcontrol") : name;
}

const QString kLockReason = QStringLiteral("Disconnect the audio interface before sleep");

}  // namespace

NotificationEventStreamHandler::NotificationEventStreamHandler(Scheduler* timers) : timers_(timers) {}

NotificationEventStreamHandler::~NotificationEventStreamHandler() { removeObservers(); }

std::optional<Error> NotificationEventStreamHandler::onListen(const Value&, EventSink sink) {
  eventSink_ = std::move(sink);
  addObserver();
  return std::nullopt;
}

std::optional<Error> NotificationEventStreamHandler::onCancel(const Value&) {
  removeObservers();
  eventSink_ = EventSink();
  return std::nullopt;
}

void NotificationEventStreamHandler::addObserver() {
  if (++observations_ > 1) return;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  // Bound to logind's name, so that no other client of the bus can fake a
  // sleep; the subscription also follows logind across restarts.
  if (!bus.connect(kLogindService, kLogindPath, kManagerInterface, kPrepareForSleep, this,
                   SLOT(prepareForSleep(bool)))) {
    return;
  }
  takeSleepLock();
}

void NotificationEventStreamHandler::removeObservers() {
  if (observations_ > 0) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
      bus.disconnect(kLogindService, kLogindPath, kManagerInterface, kPrepareForSleep, this,
                     SLOT(prepareForSleep(bool)));
    }
  }
  observations_ = 0;
  sleeping_ = false;
  ++lockGeneration_;
  lockRequested_ = false;
  releaseSleepLock();
}

void NotificationEventStreamHandler::prepareForSleep(bool start) {
  // A signal queued before a cancel may still arrive after it.
  if (observations_ == 0) return;
  if (start) {
    // The event being queued says nothing about the app having let go of
    // the interface: the lock stays until it says so or the cap runs out.
    // A repeated signal keeps the first cap.
    if (sleepLock_.isValid() && !releaseCap_.pending()) {
      releaseCap_ = Timer(timers_ ? *timers_ : Scheduler::current(), kReadyForSleepCap, [this] { releaseSleepLock(); });
    }
    sleeping_ = true;
    willSleepNotification();
  } else {
    sleeping_ = false;
    // A lock that outlived the sleep (logind gave up waiting first) simply
    // serves the next one.
    releaseCap_.cancel();
    didWakeNotification();
    takeSleepLock();
  }
}

bool NotificationEventStreamHandler::readyForSleep() {
  if (!sleeping_ || !sleepLock_.isValid()) return false;
  releaseSleepLock();
  return true;
}

void NotificationEventStreamHandler::willSleepNotification() {
  for (int i = 0; i < observations_ && eventSink_; ++i) eventSink_.success(Value(1));
}

void NotificationEventStreamHandler::didWakeNotification() {
  for (int i = 0; i < observations_ && eventSink_; ++i) eventSink_.success(Value(2));
}

void NotificationEventStreamHandler::takeSleepLock() {
  if (observations_ == 0 || sleeping_ || lockRequested_ || sleepLock_.isValid()) return;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;

  QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kManagerInterface,
                                                     QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep") << lockHolderName() << kLockReason << QStringLiteral("delay");
  lockRequested_ = true;
  // Asynchronous: listen must not wait for logind, which may not even exist.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation = lockGeneration_] {
    // The reply's copy of the descriptor goes with the watcher, so only
    // sleepLock_ keeps the lock once this has run.
    watcher->deleteLater();
    if (generation != lockGeneration_) return;
    lockRequested_ = false;
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    // Refused or no logind: sleep is then just not delayed for us.
    if (reply.isError()) return;
    // Too late for the sleep that has begun; a fresh lock follows the wake.
    if (sleeping_) return;
    sleepLock_ = reply.value();
  });
}

void NotificationEventStreamHandler::releaseSleepLock() {
  releaseCap_.cancel();
  // Closing our descriptor is what tells logind we are ready.
  sleepLock_ = QDBusUnixFileDescriptor();
}

}  // namespace mix
