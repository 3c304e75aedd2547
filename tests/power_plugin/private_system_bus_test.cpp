// The power tests when their private system bus cannot start: every test
// that needs it skips, or fails on a CI run, at once and with the reason.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include "power_plugin/power_test_environment.h"
#include "support/test_program_output.h"

namespace mix::test {
namespace {

constexpr int kChildDeadlineMs = 60000;

struct BusCase {
  const char* name;
  const char* daemon;
  const char* ci;  // nullptr: not set
  const char* verdict;
  const char* reason;
};

class AnUnstartableBus : public ::testing::TestWithParam<BusCase> {};

TEST_P(AnUnstartableBus, SkipsEveryTestThatNeedsItOrOnCiFailsThem) {
  const BusCase& c = GetParam();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QString::fromLatin1(kChildSetupVariable));
  env.insert(QString::fromLatin1(kBusDaemonVariable), QString::fromLatin1(c.daemon));
  if (c.ci) env.insert(QStringLiteral("CI"), QString::fromLatin1(c.ci));
  else env.remove(QStringLiteral("CI"));

  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=-*AnUnstartableBus*")});
  ASSERT_TRUE(child.waitForFinished(kChildDeadlineMs)) << "the child did not end";
  const std::string printed = child.readAll().toStdString();

  const auto run = readTestProgramOutput(printed);
  EXPECT_GE(run.started, 10) << printed;
  EXPECT_EQ(run.results.size(), static_cast<std::size_t>(run.started)) << printed;
  for (const auto& r : run.results) {
    EXPECT_EQ(r.verdict, c.verdict) << r.name;
    // Far below the 120 s that a start which kept trying took, with room
    // for a machine busy with parallel builds.
    EXPECT_LT(r.milliseconds, 10000) << r.name;
  }
  EXPECT_NE(printed.find(std::string("the private system bus did not start: ") + c.reason), std::string::npos)
      << printed;
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), std::string(c.verdict) == "FAILED" ? 1 : 0) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnUnstartableBus,
    ::testing::Values(
        BusCase{"missing_on_ci", "/nonexistent/dbus-daemon", "true", "FAILED", "/nonexistent/dbus-daemon: "},
        BusCase{"missing_elsewhere", "/nonexistent/dbus-daemon", nullptr, "SKIPPED", "/nonexistent/dbus-daemon: "},
        BusCase{"ending_on_ci", "false", "true", "FAILED", "false exited with status 1 before it printed its address"},
        BusCase{"ending_elsewhere", "false", nullptr, "SKIPPED", "false exited with status 1"}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace mix::test
