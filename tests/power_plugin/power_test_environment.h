#pragma once

#include <QString>
#include <string>

namespace mix::test {

class FakeLogin1;

// How this test process was started. The normal run has a private system
// bus with the fake logind on it; the plug-in's behaviour without logind or
// without any bus is checked in child processes of the normal run, because
// Qt connects to the system bus only once per process.
enum class BusSetup { withLogind, withoutLogind, withoutBus };

// Set in the child's environment to the name of its setup.
inline constexpr const char* kChildSetupVariable = "POWER_PLUGIN_TEST_CHILD";
// The program that stands in for the system bus daemon, when set; for the
// tests of what happens when it cannot start.
inline constexpr const char* kBusDaemonVariable = "MIXCONTROL_DBUS_DAEMON";

BusSetup busSetup();
// Empty when this process runs in `wanted` and its private bus started;
// otherwise why a test written for that setup is skipped here. A bus that
// did not start also fails the calling test on a CI run (CI=true).
std::string whyNotIn(BusSetup wanted);
// The fake logind; only in the withLogind setup.
FakeLogin1& fakeLogin1();

}  // namespace mix::test
