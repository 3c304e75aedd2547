#pragma once

#include <QMessageBox>
#include <QPointer>
#include <string>

#include "runtime/reactive/lifetime.h"
#include "runtime/reactive/subscription.h"

class QWidget;

namespace mix {

class OscStatusService;

// Tells the user in the window, not only in the log, when the OSC remote
// control listens beyond the loopback: a warning box over the window each
// time it starts listening on such an address ("OSC is listening on
// 0.0.0.0:9000: any computer on this network can change the mixer."),
// however it was turned on (the command line, the preferences, the dialog).
// The box does not block the window: the choice was the user's.
class OscOpenWarning {
public:
  OscOpenWarning(OscStatusService& status, QWidget* window);
  ~OscOpenWarning();

  // The box now shown, or null.
  QMessageBox* box() const { return box_.data(); }

  static QString textFor(const std::string& listening);

private:
  QWidget* window_;
  // The open address last warned of, so that a report that changes nothing
  // else does not warn again; cleared once it stops listening there.
  std::string warned_;
  QPointer<QMessageBox> box_;
  Subscription status_;
  Lifetime lifetime_;
};

}  // namespace mix
