#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <cstdint>
#include <vector>

#include "power_plugin/fake_login1.h"
#include "power_plugin/plugin_channel.h"
#include "power_plugin/power_test_environment.h"

namespace mix::test {
namespace {

constexpr std::int64_t kSleep = 1;
constexpr std::int64_t kWake = 2;

std::vector<std::int64_t> ints(const std::vector<Value>& events) {
  std::vector<std::int64_t> out;
  for (const Value& e : events) out.push_back(e.isInt() ? e.asInt() : -1);
  return out;
}

class PowerWatchPluginTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (busSetup() != BusSetup::withLogind) GTEST_SKIP() << "needs the fake logind of the normal run";
    fake().reset();
  }

  void TearDown() override {
    if (busSetup() != BusSetup::withLogind) return;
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
  EXPECT_TRUE(waitUntil([] { return fake().heldLocks() == 0; })) << "a sleep lock survived the sleep";
  fake().emitPrepareForSleep(false);
  waitForEvents(4);
  EXPECT_EQ(ints(plugin_.events()), (std::vector<std::int64_t>{kSleep, kSleep, kWake, kWake}));
}

TEST_F(PowerWatchPluginTest, HoldsADelayLockExceptBetweenSleepAndWake) {
  listenUntilLockRequested();
  ASSERT_EQ(fake().inhibitCalls(), 1);
  const FakeLogin1::Lock first = fake().locks().front();
  EXPECT_EQ(first.what, "sleep");
  EXPECT_EQ(first.mode, "delay");
  EXPECT_EQ(first.who, "OSTREL KR-7 Mix Control");
  EXPECT_FALSE(first.why.isEmpty());
  EXPECT_EQ(fake().heldLocks(), 1);

  fake().emitPrepareForSleep(true);
  waitForEvents(1);
  EXPECT_TRUE(waitUntil([] { return fake().heldLocks() == 0; })) << "the lock was kept after the sleep event";

  fake().emitPrepareForSleep(false);
  waitForEvents(2);
  EXPECT_TRUE(waitUntil([] { return fake().inhibitCalls() == 2 && fake().heldLocks() == 1; }))
      << "no new lock after wake";
  EXPECT_EQ(fake().locks().back().mode, "delay");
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
