#pragma once

#include <QString>

namespace mix::test {

class FakeLogin1;

// How this test process was started. The normal run has a private system
// bus with the fake logind on it; the plug-in's behaviour without logind or
// without any bus is checked in child processes of the normal run, because
// Qt connects to the system bus only once per process.
enum class BusSetup { withLogind, withoutLogind, withoutBus };

// Set in the child's environment to the name of its setup.
inline constexpr const char* kChildSetupVariable = "POWER_PLUGIN_TEST_CHILD";

BusSetup busSetup();
// The fake logind; only in the withLogind setup.
FakeLogin1& fakeLogin1();

}  // namespace mix::test
