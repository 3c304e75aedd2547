#pragma once

#include <string>

#include "power_watch/power_watch.h"
#include "runtime/container.h"
#include "runtime/platform.h"
#include "runtime/reactive/lifetime.h"
#include "runtime/reactive/subject.h"

namespace mix {

// The UI runtime's application lifecycle states.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

std::string name(AppLifecycleState s);

// System sleep and wake (desktop) or the runtime's lifecycle (mobile) as one
// stream of lifecycle states.
class AppLifeCycleService {
public:
  static const Provider<AppLifeCycleService> provider;

  // No replay: a listener sees only states published after it subscribed.
  Stream<AppLifecycleState> appLifecycleState() const { return state_.stream(); }

  // The runtime's lifecycle callback; only mobile platforms deliver it.
  void didChangeAppLifecycleState(AppLifecycleState state);

  // Called once the app has let go of the interface after `paused`: the
  // system may go on sleeping without waiting out the sleep/wake plug-in's
  // cap. Only the first call after a sleep notification reaches the plug-in,
  // and none after the wake (its lock then belongs to the next sleep); the
  // others answer false at once. True when the plug-in released its lock;
  // fails only when the channel does.
  Future<bool> readyForSleep();

private:
  friend class AppLifeCycleServiceTestAccess;
  explicit AppLifeCycleService(Platform platform);

  ForwardingSubject<AppLifecycleState> state_;
  PowerWatch powerWatch_;
  // From a sleep notification until readyForSleep or the wake.
  bool sleepAnswerOwed_ = false;
  Subscription sleepWake_;
  Lifetime lifetime_;
};

}  // namespace mix
