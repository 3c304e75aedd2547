#include "launcher/background/background_mode.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSystemTrayIcon>

#include "app_core/providers/preferences/preferences_service.h"
#include "launcher/background/tray_icon.h"
#include "runtime/container.h"
#include "runtime/debug_log.h"

namespace mix {

BackgroundMode::BackgroundMode(QWidget& window, Target target, std::function<void(bool)> visibility)
    : window_(&window), target_(target), visibility_(std::move(visibility)) {
  window.installEventFilter(this);
}

BackgroundMode::~BackgroundMode() {
  detach();
  if (window_) window_->removeEventFilter(this);
}

void BackgroundMode::attach(Container& container) {
  detach();
  container_ = &container;
  preferences_ = container.read(PreferencesService::provider)
                     .preferences()
                     .listen(lifetime_.guard([this](const Preferences& p) { setKeepRunning(p.keepRunningInBackground); }));
}

void BackgroundMode::detach() {
  preferences_ = {};
  tray_.reset();
  container_ = nullptr;
}

void BackgroundMode::setKeepRunning(bool on) {
  const bool changed = on != keepRunning_;
  keepRunning_ = on;
  // A dialog closed while the window is hidden would otherwise count as
  // the last window closing.
  QApplication::setQuitOnLastWindowClosed(!on);
  if (on && !tray_ && container_) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
      tray_ = std::make_unique<TrayIcon>(*container_, target_, *this);
    } else if (changed) {
      debugLog("Background mode: no system tray on this desktop; a second start, \"mixcontrol show\" or Raise "
               "shows the hidden window.");
    }
  }
  if (!on) tray_.reset();
  if (tray_ && window_) tray_->windowShown(window_->isVisible());
}

void BackgroundMode::showWindow() {
  if (!window_) return;
  // A minimised window is brought back as it was before.
  if (window_->isMinimized()) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void BackgroundMode::hideWindow() {
  if (window_) window_->hide();
}

// A minimised window counts as out of sight: the click brings it back.
void BackgroundMode::toggleWindow() {
  if (window_ && window_->isVisible() && !window_->isMinimized()) hideWindow();
  else showWindow();
}

void BackgroundMode::quit() { QCoreApplication::exit(0); }

bool BackgroundMode::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Close:
      if (keepRunning_) {
        event->ignore();
        hideWindow();
        return true;
      }
      break;
    case QEvent::Show:
    case QEvent::Hide:
      // Spontaneous ones (the window system's) may come while the window
      // stays as it was, minimised for one.
      if (visibility_) visibility_(window_->isVisible());
      if (tray_) tray_->windowShown(window_->isVisible());
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace mix
