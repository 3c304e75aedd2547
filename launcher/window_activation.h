#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "runtime/scheduling/scheduler.h"

namespace mix {

// Brings the program's window to the front when another program asks (a
// second start handing over, a script's Raise over the bus), and logs what
// came of it: the window system decides, so success is logged only once the
// window is active, and a request it does not grant within
// `activationWait` is logged as refused, with what the platform needs.
//
// A token is the asking program's proof that the user just started it: on
// Wayland its XDG_ACTIVATION_TOKEN, which the compositor requires before it
// activates a window of another client; on X11 its DESKTOP_STARTUP_ID.
class WindowActivation : public QObject {
public:
  static constexpr std::chrono::seconds activationWait{2};

  // Asks the window system to activate `window`, with `token` when there is
  // one; replaced in tests by one that grants or refuses.
  using Request = std::function<void(QWidget& window, const QString& token)>;

  // `platform`: Qt's platform name ("wayland", "xcb", ...).
  WindowActivation(Scheduler& scheduler, QString platform, Request request = askWindowSystem);

  // The window to raise; none until it is made.
  void setWindow(QWidget* window);

  // Shows and raises the window for `requester` (its bus name).
  void raise(const QString& requester, const QString& token);

  // Qt's way: on Wayland the token goes where Qt's Wayland platform takes
  // it from for the next activation (XDG_ACTIVATION_TOKEN, which it unsets
  // once used); then the window is shown, raised and activated.
  static void askWindowSystem(QWidget& window, const QString& token);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void granted();
  void refused();

  Scheduler& scheduler_;
  const QString platform_;
  const Request request_;
  QPointer<QWidget> window_;
  // The request waiting for the window to become active.
  QString requester_;
  bool withToken_ = false;
  bool waiting_ = false;
  Timer wait_;
};

}  // namespace mix
