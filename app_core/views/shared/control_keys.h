#pragma once

#include <Qt>
#include <optional>

class QKeyEvent;

namespace mix {

// What the keyboard does to the mixer's controls, the same for every
// control of a kind, so that a dial and a slider answer the same keys.
class ControlKeys {
public:
  static constexpr int pageStep = 10;
  // Shift with the wheel.
  static constexpr int wheelStep = 1;
  static constexpr int fastWheelStep = 5;

  // A range control (dial, slider): the value a key asks for, clamped to
  // min..max, from the value the control was last built with; none for a
  // key that is not a range key. Up, Right and + add one, Down, Left and −
  // take one away, Page Up and Page Down move by ten, Home and End go to the
  // ends.
  static std::optional<int> rangeTarget(const QKeyEvent& event, int value, int min, int max);
  // Delete or 0: back to the value a double click gives.
  static bool isReset(const QKeyEvent& event);
  // Space or Enter: flip a switch, take the other segment of a selector.
  static bool isActivate(const QKeyEvent& event);
  // A selector's segments stand in a column: −1 for Up, +1 for Down.
  static std::optional<int> columnMove(const QKeyEvent& event);

  // How many steps a wheel turn of `notches` is worth.
  static int wheelSteps(int notches, Qt::KeyboardModifiers modifiers);

  // Focus that came from the keyboard draws a focus ring; a click gives
  // focus without one, as desktop toolkits do. None: the reason says
  // nothing either way (the window came back, focus was given back), so the
  // ring stays as it was.
  static std::optional<bool> ringFor(Qt::FocusReason reason);
};

}  // namespace mix
