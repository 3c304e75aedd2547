#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_core/providers/app_target.h"
#include "runtime/channels/app_bindings.h"
#include "runtime/channels/binary_messenger.h"
#include "runtime/container.h"
#include "runtime/debug_log.h"
#include "runtime/scheduling/virtual_scheduler.h"
#include "support/fake_interface.h"

namespace mix::test {

// Installs the app's end of a messenger for one test.
class BindingsGuard {
public:
  explicit BindingsGuard(BinaryMessenger& end) { AppBindings::install(&end); }
  ~BindingsGuard() { AppBindings::install(nullptr); }
};

// The app's channels with scripted plug-ins behind them, on virtual time.
// The container is made by `start()`, as the program makes it.
class ServiceGraphTest : public ::testing::Test {
protected:
  void TearDown() override { container.reset(); }

  Container& start(Target target = Target::p614) {
    container = std::make_unique<Container>(std::vector<Override>{overrideWithValue(appTargetProvider, target)});
    return *container;
  }

  template <class T>
  T& read(const Provider<T>& p) {
    if (!container) start();
    return container->read(p);
  }

  void settle() { scheduler.runUntilIdle(); }

  // The log lines since the last call.
  std::vector<std::string> takeLog() {
    auto lines = log.lines();
    log.clear();
    return lines;
  }

  VirtualScheduler scheduler;
  Messenger messenger{scheduler};
  BindingsGuard bindings{messenger.app()};
  FakeInterface fake{messenger.plugins()};
  FakePowerWatch power{messenger.plugins()};
  LogCapture log;
  std::unique_ptr<Container> container;
};

}  // namespace mix::test
