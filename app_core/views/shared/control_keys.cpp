/*
 * Translates key events, wheel notches and focus reasons into answers for a control. It holds no
 * state: the caller passes in its current value and gets back a target, a step or a yes or no. The
 * key methods all ask plain() first, so a key pressed with Ctrl or Alt yields none or false.
 */
#include "app_core/views/shared/control_keys.h"

#include <QKeyEvent>
#include <algorithm>

namespace mix {

namespace {

// The keypad's keys and the main keyboard's are one: only Shift and the
// keypad flag may come with a control key, so Ctrl or Alt combinations stay
// free for the desktop's shortcuts.
bool plain(const QKeyEvent& event) {
  return (event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier;
}

}  // namespace

std::optional<int> ControlKeys::rangeTarget(const QKeyEvent& event, int value, int min, int max) {
  if (!plain(event)) return std::nullopt;
  // A value outside min..max is brought in before the step and the result is clamped again after
  // it: 95 with Page Up in 0..100 gives 105, then 100. At an end the key still returns the
  // unchanged value, not none. min must not exceed max.
  const long long v = std::clamp(value, min, max);
  // Wider than int, so a step taken near the int limits cannot overflow before the clamp.
  long long next = 0;
  switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Plus:
      next = v + 1;
      break;
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Minus:
      next = v - 1;
      break;
    case Qt::Key_PageUp:
      next = v + pageStep;
      break;
    case Qt::Key_PageDown:
      next = v - pageStep;
      break;
    case Qt::Key_Home:
      next = min;
      break;
    case Qt::Key_End:
      next = max;
      break;
    default:
      return std::nullopt;
  }
  return static_cast<int>(std::clamp<long long>(next, min, max));
}

bool ControlKeys::isReset(const QKeyEvent& event) {
  return plain(event) && (event.key() == Qt::Key_Delete || event.key() == Qt::Key_0);
}

bool ControlKeys::isActivate(const QKeyEvent& event) {
  return plain(event) && (event.key() == Qt::Key_Space || event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
}

std::optional<int> ControlKeys::columnMove(const QKeyEvent& event) {
  if (!plain(event)) return std::nullopt;
  if (event.key() == Qt::Key_Up) return -1;
  if (event.key() == Qt::Key_Down) return 1;
  return std::nullopt;
}

int ControlKeys::wheelSteps(int notches, Qt::KeyboardModifiers modifiers) {
  return notches * ((modifiers & Qt::ShiftModifier) ? fastWheelStep : wheelStep);
}

std::optional<bool> ControlKeys::ringFor(Qt::FocusReason reason) {
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
      return true;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::OtherFocusReason:
      return std::nullopt;
    // Mouse focus lands here: false turns the ring off, where none would keep it.
    default:
      return false;
  }
}

}  // namespace mix
