#include "app_core/views/shared/float_text_state.h"

namespace mix {

void FloatTextState::show() {
  hideTimer_.cancel();
  visible_ = true;
  if (onChanged_) onChanged_();
}

void FloatTextState::scheduleHide() {
  hideTimer_.cancel();
  hideTimer_ = Timer(hideDelay, [this] {
    // The timer is spent once its task runs.
    hideTimer_ = Timer();
    visible_ = false;
    if (onChanged_) onChanged_();
  });
}

}  // namespace mix
