#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app_core/providers/app_target.h"
#include "runtime/reactive/lifetime.h"
#include "runtime/reactive/subscription.h"

namespace mix {

class Container;
class TrayIcon;

// What closing the window means. With "Keep running in the background" off
// (the default) the close ends the program, as it always has. With it on
// the close only hides the window: the link, the keep-alive and the bus go
// on, a tray icon shows and hides the window where the desktop has a tray,
// and a second start, `mixcontrol show` or Raise brings it back where it
// has none. Either way, Quit (the tray's, the client's, the bus's) ends the
// program as the close does without the background mode.
class BackgroundMode : public QObject {
public:
  // `visibility` is told each time the window is shown or hidden.
  BackgroundMode(QWidget& window, Target target, std::function<void(bool visible)> visibility);
  ~BackgroundMode() override;

  // Follows the preferences and the link in the app's container until
  // detach(); the close ends the program before.
  void attach(Container& container);
  void detach();

  // The window shown and raised, or hidden.
  void showWindow();
  void hideWindow();
  void toggleWindow();

  // Ends the program's loop with status 0; the window goes as after its
  // close. No window is asked whether it may close: a close with the
  // background mode on would say no.
  static void quit();

  bool keepsRunning() const { return keepRunning_; }
  // The tray icon, while the background mode is on and a tray exists.
  const TrayIcon* trayIcon() const { return tray_.get(); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void setKeepRunning(bool on);

  QPointer<QWidget> window_;
  const Target target_;
  const std::function<void(bool)> visibility_;
  Container* container_ = nullptr;
  bool keepRunning_ = false;
  std::unique_ptr<TrayIcon> tray_;
  Subscription preferences_;
  Lifetime lifetime_;
};

}  // namespace mix
