/*
 * Turns a request to raise the window into one logged outcome, granted or refused. raise() stores
 * who asked, sets waiting_ and calls the request function; then the event filter on the window or
 * the timer settles it, whichever comes first. waiting_ is the state they share: granted() and
 * refused() both clear it. A window has to be given to setWindow() first, else the request is only
 * logged.
 */
#include "launcher/window_activation.h"

#include <QEvent>
#include <string>

#include "runtime/debug_log.h"

namespace mix {

namespace {

std::string askedBy(const QString& requester) {
  return requester.isEmpty() ? std::string("a caller") : requester.toStdString();
}

}  // namespace

WindowActivation::WindowActivation(Scheduler& scheduler, QString platform, Request request)
    : scheduler_(scheduler), platform_(std::move(platform)), request_(std::move(request)) {}

void WindowActivation::setWindow(QWidget* window) {
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  // A request still waiting for the previous window is dropped without a log line.
  wait_.cancel();
  waiting_ = false;
  if (window_) window_->installEventFilter(this);
}

void WindowActivation::askWindowSystem(QWidget& window, const QString& token) {
  if (!token.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
  window.show();
  window.raise();
  window.activateWindow();
}

void WindowActivation::raise(const QString& requester, const QString& token) {
  if (!window_) {
    debugLog("Asked by " + askedBy(requester) + " on the session bus to raise the window before there is one.");
    return;
  }
  // X11's startup id is only read at start-up by Qt: the window manager's
  // own rules decide there.
  const QString passed = platform_ == QLatin1String("wayland") ? token : QString();
  // Read before the request, since a window that is active already may get no WindowActivate event
  // to wait for.
  const bool wasActive = window_->isActiveWindow();
  requester_ = requester;
  withToken_ = !passed.isEmpty();
  // Set before request_ runs: the activation can arrive inside that call, and eventFilter()
  // ignores it unless waiting_ is true.
  waiting_ = true;
  request_(*window_, passed);
  // Granted while it was asked.
  if (!waiting_) return;
  if (wasActive || window_->isActiveWindow()) return granted();
  wait_ = Timer(scheduler_, activationWait, [this] { refused(); });
}

bool WindowActivation::eventFilter(QObject* watched, QEvent* event) {
  // Activations nobody asked for over the bus, such as the user's click, find waiting_ false and
  // are not logged. The event itself still goes on to the window.
  if (watched == window_ && event->type() == QEvent::WindowActivate && waiting_) granted();
  return QObject::eventFilter(watched, event);
}

void WindowActivation::granted() {
  waiting_ = false;
  wait_.cancel();
  debugLog("Raised at the request of " + askedBy(requester_) + " on the session bus.");
}

void WindowActivation::refused() {
  waiting_ = false;
  std::string why;
  if (platform_ == QLatin1String("wayland")) {
    why = withToken_ ? "the compositor did not accept the activation token, or it does not support activation"
                     : "on Wayland a window is activated only with the asking program's activation token, and none came";
  } else {
    why = "the window system keeps the focus where it is";
  }
  debugLog("Asked by " + askedBy(requester_) + " on the session bus to raise the window, but it was not activated within " +
           std::to_string(activationWait.count()) + " s: " + why + ".");
}

}  // namespace mix
