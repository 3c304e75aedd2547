#pragma once

namespace mix {

// What the user chose for the program itself, as opposed to the mixer's
// settings, which stay on the interface. Every member's default is the
// program's behaviour when nothing was chosen.
struct Preferences {
  // Remote control over OSC; off unless turned on. Listening beyond the
  // loopback is a choice of its own.
  bool oscEnabled = false;
  int oscPort = 9000;
  bool oscAllowOtherComputers = false;

  // The background mode: closing the window leaves the program running (in
  // the tray where there is one).
  bool keepRunningInBackground = false;
  // An XDG autostart entry starts the program at login...
  bool startAtLogin = false;
  // ... with its window hidden.
  bool startHidden = false;

  bool operator==(const Preferences&) const = default;
};

}  // namespace mix
