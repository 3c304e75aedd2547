#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <cstdint>
#include <vector>

#include "plugins/power_watch/notification_event_stream_handler.h"
#include "power_plugin/fake_login1.h"
#include "power_plugin/plugin_channel.h"
#include "power_plugin/power_test_environment.h"

namespace mix::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kSleep = 1;
constexpr std::int64_t kWake = 2;
constexpr auto kCap = NotificationEventStreamHandler::kReadyForSleepCap;

std::vector<std::int64_t> ints(const std::vector<Value>& events) {
  std::vector<std::int64_t> out;
  for (const Value& e : events) out.push_back(e.isInt() ? e.asInt() : -1);
  return out;
}

class PowerWatchPluginTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (auto why = whyNotIn(BusSetup::withLogind); !why.empty()) GTEST_SKIP() << why;
    fake().reset();
  }

  void TearDown() override {
    if (!whyNotIn(BusSetup::withLogind).empty()) return;
    plugin_.cancel();
    EXPECT_TRUE(plugin_.roundTrip());
    EXPECT_TRUE(plugin_.errors().empty());
    EXPECT_TRUE(waitUntil([this] { return fake().heldLocks() == 0; })) << "the sleep lock outlived the cancel";
  }

  static FakeLogin1& fake() { return fakeLogin1(); }

  // Also the point from which signals reach the handler: its subscription
  // goes to the bus before its lock request does.
  void listenUntilLockRequested() {
    const int before = fake().inhibitCalls();
    plugin_.listen();
    ASSERT_TRUE(waitUntil([&] { return fake().inhibitCalls() > before; })) << "no Inhibit call after listen";
  }

  void waitForEvents(std::size_t count) {
    ASSERT_TRUE(waitUntil([&] { return plugin_.events().size() >= count; }))
        << "got " << plugin_.events().size() << " of " << count << " events";
  }

  // Listens, waits for the lock, then has logind begin a sleep and waits
  // until the app has its event.
  void sleepWithLockHeld() {
    listenUntilLockRequested();
    ASSERT_TRUE(waitUntil([] { return fake().heldLocks() == 1; })) << "no lock before the sleep";
    // Sent after the lock's reply, so it reaches the plug-in after the lock.
    fake().emitPrepareForSleep(true);
    waitForEvents(1);
  }

  // The reply to readyForSleep: true, false, or a failure (neither).
  std::optional<bool> readyForSleep() {
    MethodReply reply = plugin_.call("readyForSleep");
    EXPECT_FALSE(reply.error) << reply.error->code << ": " << reply.error->message;
    EXPECT_TRUE(reply.value && reply.value->isBool()) << "the reply is not a boolean";
    if (!reply.value || !reply.value->isBool()) return std::nullopt;
    return reply.value->asBool();
  }

  // A lock taken afresh after the wake.
  void expectNewLockAfterWake(int inhibitCallsBefore) {
    fake().emitPrepareForSleep(false);
    EXPECT_TRUE(waitUntil([&] { return fake().inhibitCalls() == inhibitCallsBefore + 1 && fake().heldLocks() == 1; }))
        << "no new lock after wake";
    EXPECT_EQ(fake().locks().back().mode, "delay");
  }

  PluginChannel plugin_;
};

TEST_F(PowerWatchPluginTest, ReportsSleepThenWake) {
  listenUntilLockRequested();
  fake().emitPrepareForSleep(true);
  fake().emitPrepareForSleep(false);
  waitForEvents(2);
  EXPECT_EQ(ints(plugin_.events()), (std::vector<std::int64_t>{kSleep, kWake}));
}

TEST_F(PowerWatchPluginTest, ReportsNothingBetweenCancelAndTheNextListen) {
  listenUntilLockRequested();
  plugin_.cancel();
  ASSERT_TRUE(plugin_.roundTrip());
  EXPECT_TRUE(waitUntil([] { return fake().heldLocks() == 0; })) << "cancel kept the sleep lock";

  fake().emitPrepareForSleep(true);
  listenUntilLockRequested();
  fake().emitPrepareForSleep(false);
  // Sent after the sleep on the same connection, so the wake also shows
  // that the sleep was dropped rather than late.
  waitForEvents(1);
  ASSERT_TRUE(plugin_.roundTrip());
  EXPECT_EQ(ints(plugin_.events()), (std::vector<std::int64_t>{kWake}));
}

TEST_F(PowerWatchPluginTest, ReportsEverySignalOncePerListen) {
  listenUntilLockRequested();
  plugin_.listen();
  ASSERT_TRUE(plugin_.roundTrip());

  fake().emitPrepareForSleep(true);
  waitForEvents(2);
  // Two listens, one lock: one answer lets it go.
  EXPECT_EQ(readyForSleep(), true);
  EXPECT_TRUE(waitUntil([] { return fake().heldLocks() == 0; })) << "a sleep lock survived the answer";
  fake().emitPrepareForSleep(false);
  waitForEvents(4);
  EXPECT_EQ(ints(plugin_.events()), (std::vector<std::int64_t>{kSleep, kSleep, kWake, kWake}));
}

TEST_F(PowerWatchPluginTest, HoldsADelayLockForSleep) {
  listenUntilLockRequested();
  ASSERT_EQ(fake().inhibitCalls(), 1);
  const FakeLogin1::Lock first = fake().locks().front();
  EXPECT_EQ(first.what, "sleep");
  EXPECT_EQ(first.mode, "delay");
  EXPECT_EQ(first.who, "OSTREL KR-7 Mix Control");
  EXPECT_FALSE(first.why.isEmpty());
  EXPECT_TRUE(waitUntil([] { return fake().heldLocks() == 1; }));
}

TEST_F(PowerWatchPluginTest, KeepsTheLockAfterTheSleepEventUntilTheAppIsReady) {
  sleepWithLockHeld();
  // Everything the sleep set off has run, and the cap is not yet up.
  ASSERT_TRUE(plugin_.roundTrip());
  plugin_.advanceTimers(kCap - 1ms);
  ASSERT_TRUE(plugin_.roundTrip());
  EXPECT_EQ(fake().heldLocks(), 1) << "the lock went before the app was ready";

  EXPECT_EQ(readyForSleep(), true);
  EXPECT_TRUE(waitUntil([] { return fake().heldLocks() == 0; })) << "the lock outlived the app's answer";
  EXPECT_EQ(readyForSleep(), false) << "the same lock released twice";
  // The cap's timer went with the lock.
  plugin_.advanceTimers(kCap);
  expectNewLockAfterWake(1);
  EXPECT_EQ(fake().inhibitCalls(), 2);
}

TEST_F(PowerWatchPluginTest, LetsGoAtTheCapWhenTheAppNeverAnswers) {
  sleepWithLockHeld();
  plugin_.advanceTimers(kCap - 1ms);
  ASSERT_TRUE(plugin_.roundTrip());
  EXPECT_EQ(fake().heldLocks(), 1);
  plugin_.advanceTimers(1ms);
  EXPECT_TRUE(waitUntil([] { return fake().heldLocks() == 0; })) << "the lock outlived the cap";
  EXPECT_EQ(readyForSleep(), false) << "a late answer after the cap";
  expectNewLockAfterWake(1);
}

TEST_F(PowerWatchPluginTest, ReadyOutsideASleepReleasesNothing) {
  EXPECT_EQ(readyForSleep(), false) << "before any listen";
  listenUntilLockRequested();
  // A wake without a sleep, reported as it comes: logind sends it after the
  // lock, so the lock is the plug-in's once the event is here.
  fake().emitPrepareForSleep(false);
  waitForEvents(1);
  EXPECT_EQ(readyForSleep(), false) << "the next sleep's lock, before that sleep";
  ASSERT_TRUE(plugin_.roundTrip());
  EXPECT_EQ(fake().heldLocks(), 1);
  EXPECT_EQ(fake().inhibitCalls(), 1);

  // An unknown method gets the not-implemented reply, which the app sees as
  // a missing plug-in, and touches nothing either.
  MethodReply unknown = plugin_.call("sleepNow");
  ASSERT_TRUE(unknown.error);
  EXPECT_EQ(unknown.error->code, "missing-plugin");
  ASSERT_TRUE(plugin_.roundTrip());
  EXPECT_EQ(fake().heldLocks(), 1);
}

TEST_F(PowerWatchPluginTest, ALockThatOutlivedTheSleepServesTheNext) {
  // logind may give up waiting before our cap does and sleep anyway.
  sleepWithLockHeld();
  fake().emitPrepareForSleep(false);
  waitForEvents(2);
  ASSERT_TRUE(plugin_.roundTrip());
  EXPECT_EQ(readyForSleep(), false) << "the answer came after the wake";
  plugin_.advanceTimers(kCap);
  ASSERT_TRUE(plugin_.roundTrip());
  EXPECT_EQ(fake().heldLocks(), 1) << "the old sleep's cap released the next sleep's lock";
  EXPECT_EQ(fake().inhibitCalls(), 1);

  fake().emitPrepareForSleep(true);
  waitForEvents(3);
  EXPECT_EQ(readyForSleep(), true);
  EXPECT_TRUE(waitUntil([] { return fake().heldLocks() == 0; }));
}

TEST_F(PowerWatchPluginTest, IgnoresSleepSignalsThatDoNotComeFromLogind) {
  listenUntilLockRequested();
  const QString impostorName = QStringLiteral("impostor");
  {
    QDBusConnection impostor =
        QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"), impostorName);
    ASSERT_TRUE(impostor.isConnected());
    impostor.send(QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                             QStringLiteral("PrepareForSleep"))
                  << true);
    // Answered only after the bus has dealt with the signal before it.
    QDBusMessage id = impostor.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    ASSERT_EQ(id.type(), QDBusMessage::ReplyMessage);
  }
  QDBusConnection::disconnectFromBus(impostorName);

  fake().emitPrepareForSleep(false);
  waitForEvents(1);
  ASSERT_TRUE(plugin_.roundTrip());
  EXPECT_EQ(ints(plugin_.events()), (std::vector<std::int64_t>{kWake}));
}

}  // namespace
}  // namespace mix::test
