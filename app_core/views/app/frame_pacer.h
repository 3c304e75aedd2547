#pragma once

#include <QObject>
#include <QPointer>
#include <optional>

#include "runtime/scheduling/scheduler.h"

class QWidget;

namespace mix {

// Lets a window paint at most once per frame of its display. Qt paints a
// window when an update request reaches it; a request that comes sooner than
// a frame after the last paint is held back until the frame is due, and the
// one paint then covers everything that became dirty meanwhile. So a burst of
// peak messages costs one paint, and a change after a quiet spell is painted
// at once. Time comes from the current Scheduler.
class FramePacer : public QObject {
public:
  static constexpr Duration defaultFramePeriod{16};  // 60 Hz

  explicit FramePacer(QObject* parent = nullptr);
  ~FramePacer() override;

  // The top-level widget whose paints are paced; null lets it go.
  void attach(QWidget* window);
  QWidget* window() const { return window_; }

  void setFramePeriod(Duration period) { period_ = period; }
  Duration framePeriod() const { return period_; }
  // The frame period of a screen that refreshes `hz` times a second; 60 Hz
  // for a screen that reports nothing sensible.
  static Duration framePeriodFor(double hz);

  // Update requests let through, and those held back.
  int paints() const { return paints_; }
  int heldBack() const { return heldBack_; }
  // A held-back request is waiting for its frame.
  bool waiting() const { return waiting_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void deliver();

  QPointer<QWidget> window_;
  Duration period_ = defaultFramePeriod;
  std::optional<Duration> lastPaint_;
  Timer due_;
  bool waiting_ = false;
  bool delivering_ = false;
  int paints_ = 0;
  int heldBack_ = 0;
};

}  // namespace mix
