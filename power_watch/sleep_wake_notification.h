/*
 * Turns an integer wire code into a sleep or wake value and renders that value as text; codes
 * other than 1 and 2 become unknown, so no input is rejected.
 */
#pragma once

#include <string>

namespace mix {

enum class SleepWakeNotification { unknown, onSleep, onWake };

constexpr SleepWakeNotification sleepWakeNotificationFrom(long long wire) {
  if (wire == 1) return SleepWakeNotification::onSleep;
  if (wire == 2) return SleepWakeNotification::onWake;
  return SleepWakeNotification::unknown;
}

inline std::string name(SleepWakeNotification n) {
  switch (n) {
    case SleepWakeNotification::onSleep: return "onSleep";
    case SleepWakeNotification::onWake: return "onWake";
    default: return "unknown";
  }
}

inline std::string toString(SleepWakeNotification n) { return "SleepWakeNotification." + name(n); }

}  // namespace mix
