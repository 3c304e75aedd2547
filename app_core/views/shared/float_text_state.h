#pragma once

#include <functional>

#include "runtime/scheduling/scheduler.h"

namespace mix {

// Whether a control's value label is requested to be shown, and the pending
// timer that hides it again: the label stays up while the control is
// handled and goes one second after the last release.
class FloatTextState {
public:
  static constexpr Duration hideDelay{1000};

  explicit FloatTextState(std::function<void()> onChanged) : onChanged_(std::move(onChanged)) {}

  bool visible() const { return visible_; }
  bool hidePending() const { return hideTimer_.pending(); }

  // Cancels a pending hide and shows the label.
  void show();
  // Restarts the hide timer; the label goes when it fires.
  void scheduleHide();
  // The control leaves the screen.
  void cancel() { hideTimer_.cancel(); }

private:
  std::function<void()> onChanged_;
  bool visible_ = false;
  Timer hideTimer_;
};

}  // namespace mix
