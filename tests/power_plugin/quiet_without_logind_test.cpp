#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>

#include "power_plugin/plugin_channel.h"
#include "power_plugin/power_test_environment.h"

namespace mix::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kChildDeadlineMs = 60000;

// Without logind, or without any system bus, listening must still succeed
// and must never report anything: no events, no error event, no log line
// and no crash. Each setup needs a fresh process (Qt keeps its first system
// bus connection), so this test runs the program again as a child in that
// setup and the child runs QuietWithoutLogind below.
class WithoutLogindTest : public ::testing::TestWithParam<const char*> {};

TEST_P(WithoutLogindTest, ListeningSucceedsAndReportsNothing) {
  // Its children start a bus of their own as this program's did.
  if (auto why = whyNotIn(BusSetup::withLogind); !why.empty()) GTEST_SKIP() << why;
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/power-plugin-no-bus-XXXXXX"));
  ASSERT_TRUE(dir.isValid());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kChildSetupVariable), QString::fromLatin1(GetParam()));
  // Nothing listens there; the child with a bus of its own replaces it.
  env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
             QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no_bus_here")));

  QProcess child;
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=QuietWithoutLogind.*")});
  ASSERT_TRUE(child.waitForFinished(kChildDeadlineMs)) << "the child did not end";
  const std::string out = child.readAllStandardOutput().toStdString();
  const std::string err = child.readAllStandardError().toStdString();

  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << out << err;
  EXPECT_EQ(child.exitCode(), 0) << out << err;
  EXPECT_THAT(out, HasSubstr("[  PASSED  ] 1 test."));
  EXPECT_THAT(out, Not(HasSubstr("SKIPPED")));
  EXPECT_EQ(err, "") << "the plug-in logged something";
}

INSTANTIATE_TEST_SUITE_P(Setups, WithoutLogindTest, ::testing::Values("without-logind", "without-bus"));

// The child's side. It exists only in a child process: in the normal run it
// would have nothing to check, and a test that is skipped in every run
// looks the same whether or not its child still runs it.
class QuietWithoutLogind : public ::testing::Test {
public:
  void TestBody() override;
};

[[maybe_unused]] const bool gChildTestRegistered =
    std::getenv(kChildSetupVariable) != nullptr &&
    (::testing::RegisterTest("QuietWithoutLogind", "ListenAndCancelReportNothing", nullptr, nullptr, __FILE__,
                             __LINE__, []() -> QuietWithoutLogind* { return new QuietWithoutLogind; }),
     true);

void QuietWithoutLogind::TestBody() {
  if (auto why = whyNotIn(busSetup()); !why.empty()) GTEST_SKIP() << why;
  PluginChannel plugin;
  plugin.listen();
  plugin.listen();
  ASSERT_TRUE(plugin.roundTrip());
  if (busSetup() == BusSetup::withoutLogind) {
    // The bus refuses the lock request at once; this reply comes after that
    // refusal, and processing the events handles it.
    QDBusMessage id = QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    ASSERT_EQ(id.type(), QDBusMessage::ReplyMessage);
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(plugin.roundTrip());
  plugin.cancel();
  plugin.listen();
  plugin.cancel();
  ASSERT_TRUE(plugin.roundTrip());
  EXPECT_TRUE(plugin.events().empty());
  EXPECT_TRUE(plugin.errors().empty());
}

}  // namespace
}  // namespace mix::test
