#pragma once

#include <QString>

namespace mix {

// What a control of the mixer tells the keyboard, the wheel, its tooltip
// and assistive technologies about itself. The control still keeps no copy
// of the setting: the value is the one its caller last built it with, and
// setting one goes through the caller's callback like any gesture.
class AdjustableControl {
public:
  enum class Kind {
    dial,      // a rotary control with a range
    slider,    // a vertical slider with a range
    toggle,    // an on/off switch
    selector,  // one of several segments, in a column
  };

  virtual ~AdjustableControl() = default;

  virtual Kind controlKind() const = 0;
  // What the control is, for people: "Channel 1 streaming level".
  virtual QString controlName() const = 0;
  // Its value in the words the screen shows: "13.6", "L21", "on", "12 dB".
  virtual QString controlValueText() const = 0;
  // A selector's segment in words, selected or not: "Streaming". Empty for
  // the other kinds and for a value outside the range.
  virtual QString controlOptionText(int) const { return {}; }
  // The value and its range; a toggle is 0..1, a selector the segment's
  // index.
  virtual int controlValue() const = 0;
  virtual int controlMinimum() const = 0;
  virtual int controlMaximum() const = 0;
  // Sets the value as a key press would: clamped to the range and reported
  // through the control's callback. Does nothing while the control is
  // disabled.
  virtual void setControlValue(int value) = 0;
};

}  // namespace mix
