#include "app_core/views/app/frame_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <cmath>

namespace mix {

FramePacer::FramePacer(QObject* parent) : QObject(parent) {}

FramePacer::~FramePacer() { attach(nullptr); }

void FramePacer::attach(QWidget* window) {
  if (window == window_) return;
  if (window_) {
    window_->removeEventFilter(this);
    // Qt makes no new request for the old window until the one held back
    // is handled, so it is made again now.
    if (waiting_) QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
  }
  due_.cancel();
  waiting_ = false;
  window_ = window;
  if (window_) window_->installEventFilter(this);
}

Duration FramePacer::framePeriodFor(double hz) {
  if (!(hz >= 24 && hz <= 1000)) return defaultFramePeriod;
  return Duration(std::max<long>(1, static_cast<long>(std::floor(1000.0 / hz))));
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
  // A hidden window (the background mode's close) paints nothing: a
  // request held back, or one made while it hides, goes to Qt at once,
  // which paints nothing for it and makes the next when the window is
  // shown, so that no frame's timer wakes the program while it is hidden.
  if (event->type() == QEvent::Hide && watched == window_ && waiting_) {
    due_.cancel();
    deliver();
    return false;
  }
  if (event->type() != QEvent::UpdateRequest || watched != window_) return false;
  if (!delivering_ && !window_->isVisible()) return false;
  const Duration now = Scheduler::current().now();
  if (delivering_ || !lastPaint_ || now - *lastPaint_ >= period_) {
    lastPaint_ = now;
    ++paints_;
    if (waiting_) {
      // Painted now for another reason: the held-back request is covered.
      due_.cancel();
      waiting_ = false;
    }
    return false;
  }
  ++heldBack_;
  if (!waiting_) {
    waiting_ = true;
    due_ = Timer(*lastPaint_ + period_ - now, [this] { deliver(); });
  }
  return true;
}

// Qt asks for no further paint of the window until the request it made is
// handled, so the request held back is made again here.
void FramePacer::deliver() {
  waiting_ = false;
  if (!window_) return;
  delivering_ = true;
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(window_, &request);
  delivering_ = false;
}

}  // namespace mix
