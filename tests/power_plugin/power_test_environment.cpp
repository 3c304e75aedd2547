#include "power_plugin/power_test_environment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <memory>

#include "power_plugin/fake_login1.h"
#include "power_plugin/private_system_bus.h"
#include "support/real_server_wait.h"

namespace mix::test {

namespace {

const QString kFakeConnectionName = QStringLiteral("fake-login1");

int gArgc = 1;
char gArgv0[] = "power_plugin_tests";
char* gArgv[] = {gArgv0, nullptr};

// One bus and one fake for the whole program: the plug-in side reaches the
// bus through Qt's process-wide system bus connection.
class PowerTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    app_ = std::make_unique<QCoreApplication>(gArgc, gArgv);
    QCoreApplication::setApplicationName(QStringLiteral("OSTREL KR-7 Mix Control"));

    const QString child = qEnvironmentVariable(kChildSetupVariable);
    setup_ = child == QStringLiteral("without-bus")      ? BusSetup::withoutBus
             : child == QStringLiteral("without-logind") ? BusSetup::withoutLogind
                                                         : BusSetup::withLogind;
    // The child without a bus gets DBUS_SYSTEM_BUS_ADDRESS from its parent.
    if (setup_ == BusSetup::withoutBus) return;

    bus_ = std::make_unique<PrivateSystemBus>(qEnvironmentVariable(kBusDaemonVariable, QStringLiteral("dbus-daemon")));
    const QString problem = bus_->start();
    if (!problem.isEmpty()) {
      // Each test that needs the bus reports it (whyNotIn): a failure here
      // would leave the tests marked as skipped.
      unavailable_ = "the private system bus did not start: " + problem.toStdString();
      return;
    }
    // Before anything asks Qt for the system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().toUtf8());
    if (setup_ == BusSetup::withoutLogind) return;

    QDBusConnection service = QDBusConnection::connectToBus(bus_->address(), kFakeConnectionName);
    ASSERT_TRUE(service.isConnected()) << service.lastError().message().toStdString();
    ASSERT_TRUE(service.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing);
    fake_ = std::make_unique<FakeLogin1>(service);
    ASSERT_TRUE(fake_->publish()) << service.lastError().message().toStdString();
  }

  void TearDown() override {
    fake_.reset();
    QDBusConnection::disconnectFromBus(kFakeConnectionName);
    if (bus_) bus_->stop();
    bus_.reset();
    // Here rather than at exit, while Qt's own globals still exist.
    app_.reset();
  }

  BusSetup setup_ = BusSetup::withLogind;
  std::string unavailable_;
  std::unique_ptr<FakeLogin1> fake_;

private:
  std::unique_ptr<QCoreApplication> app_;
  std::unique_ptr<PrivateSystemBus> bus_;
};

PowerTestEnvironment* const gEnvironment =
    static_cast<PowerTestEnvironment*>(::testing::AddGlobalTestEnvironment(new PowerTestEnvironment));

}  // namespace

BusSetup busSetup() { return gEnvironment->setup_; }

std::string whyNotIn(BusSetup wanted) {
  if (busSetup() != wanted) {
    return wanted == BusSetup::withLogind ? "needs the fake logind of the normal run" : "runs only as a child";
  }
  // Fatal, so that a fixture's SetUp that reports it keeps its test body
  // from running without the bus.
  if (!gEnvironment->unavailable_.empty() && serverRequired()) [] { FAIL() << gEnvironment->unavailable_; }();
  return gEnvironment->unavailable_;
}

FakeLogin1& fakeLogin1() { return *gEnvironment->fake_; }

}  // namespace mix::test
