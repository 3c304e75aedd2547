#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/channels/binary_messenger.h"
#include "runtime/channels/event_channel.h"
#include "runtime/channels/method_channel.h"
#include "runtime/channels/plugin_registrar.h"
#include "runtime/channels/value.h"
#include "runtime/error.h"
#include "runtime/scheduling/qt_scheduler.h"
#include "runtime/scheduling/scheduler.h"
#include "runtime/scheduling/virtual_scheduler.h"

namespace mix::test {

inline constexpr std::chrono::milliseconds kDeadline{5000};

// Spins the Qt event loop until `done` holds or the deadline passes.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kDeadline);

// Returns once everything sent over the messenger so far, and what the
// replies set off on `scheduler`, has been handled.
bool messengerRoundTrip(Messenger& messenger, Scheduler& scheduler);

// The answer to one method call: its value or the error it failed with.
struct MethodReply {
  std::optional<Value> value;
  std::optional<Error> error;
};

// The registered sleep/wake plug-in as the app library sees it: the app end
// of "power_watch/notification_event" and "power_watch/method" on a
// messenger run by the Qt event loop. The plug-in's timers run on virtual
// time of their own, moved on by advanceTimers.
class PluginChannel : private PluginRegistrar {
public:
  PluginChannel();
  ~PluginChannel() override;

  void listen();
  void cancel();
  // Calls `method` without arguments and waits for the reply.
  MethodReply call(const std::string& method);
  void advanceTimers(std::chrono::milliseconds by) { timers_.advanceBy(by); }
  // Returns once everything sent over the messenger so far, including the
  // replies to listen and cancel and what they set off, has been handled.
  bool roundTrip();

  const std::vector<Value>& events() const { return events_; }
  const std::vector<Error>& errors() const { return errors_; }

private:
  BinaryMessenger& messenger() override { return messenger_.plugins(); }

  // Made first, so that the Qt scheduler's scope is the one in force.
  VirtualScheduler timers_;
  QtScheduler scheduler_;
  SchedulerScope scope_{scheduler_};
  Messenger messenger_{scheduler_};
  EventChannel channel_{messenger_.app(), "power_watch/notification_event"};
  MethodChannel methods_{messenger_.app(), "power_watch/method"};
  std::vector<Value> events_;
  std::vector<Error> errors_;
};

}  // namespace mix::test
