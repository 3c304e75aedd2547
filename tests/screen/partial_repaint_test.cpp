// The window repaints only what a peak message changed: the newest waveform
// columns and the ends of the meter bars, each drawn on its own. What it
// shows after many such partial repaints must be exactly what a repaint of
// everything shows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <array>
#include <cmath>

#include "app_core/views/main/channel/channel.h"
#include "app_core/views/main/channel/visualizer_container.h"
#include "app_core/views/main/channel/wave_form_area.h"
#include "app_core/views/main/channel/wave_form_visualizer.h"
#include "screen/screen_test.h"
#include "support/screen/scene_picture.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using test::channelSettingMessage;
using test::commonSettingMessage;
using test::peakMessage;

// The device's codes of settings changed on its front panel.
constexpr int musicStreamingSw = 0x00, directMonitorLevel = 0x01;

// The window as the screen has it (what its paints left in the backing
// store), beside a picture of everything painted afresh, and the area each
// paint of the window covered.
class ScreenWatch : public QObject {
public:
  explicit ScreenWatch(QWidget* window, QWidget* viewport) : window_(window), viewport_(viewport) {
    viewport_->installEventFilter(this);
  }
  ~ScreenWatch() override { viewport_->removeEventFilter(this); }

  QImage onScreen() const {
    return window_->screen()->grabWindow(window_->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }
  QImage paintedAfresh() {
    grabbing_ = true;
    QImage image = window_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    grabbing_ = false;
    return image;
  }
  // The pixels the paints since the last call covered.
  qint64 takeArea() {
    qint64 area = 0;
    for (const QRect& r : painted_) area += static_cast<qint64>(r.width()) * r.height();
    painted_ = QRegion();
    return area;
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !grabbing_) painted_ += static_cast<QPaintEvent*>(event)->region();
    return false;
  }

private:
  QWidget* window_;
  QWidget* viewport_;
  QRegion painted_;
  bool grabbing_ = false;
};

// Qt's requests to repaint a whole widget later (a QUpdateLaterEvent, which
// it posts for every widget it shows) that reach the view or its viewport
// after the viewport's first paint.
class LateRepaintWatch : public QObject {
public:
  explicit LateRepaintWatch(QGraphicsView& view) : watched_{&view, view.viewport()} {
    for (QWidget* w : watched_) w->installEventFilter(this);
  }
  ~LateRepaintWatch() override {
    for (QWidget* w : watched_) w->removeEventFilter(this);
  }
  bool painted() const { return painted_; }
  int lateRequests() const { return late_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched == watched_[1]) painted_ = true;
    if (event->type() == QEvent::UpdateLater && painted_) ++late_;
    return false;
  }

private:
  std::array<QWidget*, 2> watched_;
  bool painted_ = false;
  int late_ = 0;
};

class PartialRepaint : public test::ScreenTest {
protected:
  void turn() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // One peak message a frame, with a new paint for each.
  void frame(int t) {
    const auto level = [t](double phase) {
      return static_cast<int>(std::lround(63.5 + 63.5 * std::sin(t * 0.37 + phase)));
    };
    const auto peak = [t](double phase) {
      return static_cast<int>(std::lround(8000 + 8000 * std::sin(t * 0.23 + phase)));
    };
    report(peakMessage({{peak(0), peak(1)}, {peak(2), peak(3)}}, level(0), level(2)));
    // Qt's own animations (a button's colour fade, a value's caption) run
    // on real time; ended at once, each frame's paints are the same on a
    // slow machine as on a fast one.
    test::finishAnimations(*view->scene());
    scheduler.advanceBy(view->framePacer().framePeriod());
    turn();
  }
  static qint64 differing(const QImage& a, const QImage& b) {
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        n += a.pixel(x, y) != b.pixel(x, y);
      }
    }
    return n;
  }
  const WaveFormVisualizer& box(int channel) {
    return *mixer().channels().at(channel)->waveFormArea()->visualizerContainer()->visualizer();
  }
  qint64 waveFormBoxesArea() {
    qint64 area = 0;
    for (int c = 0; c < 2; ++c) {
      const QRect r = view->mapFromScene(box(c).sceneBoundingRect()).boundingRect();
      area += static_cast<qint64>(r.width()) * r.height();
    }
    return area;
  }
};

TEST_F(PartialRepaint, ManyPartialRepaintsShowWhatAWholeRepaintShows) {
  attachDevice();
  show();
  report(peakMessage({{100, 100}, {100, 100}}, 10, 10));
  scheduler.advanceBy(200ms);  // past the fade in
  turn();
  ScreenWatch screen(view.get(), view->viewport());
  const qint64 boxes = waveFormBoxesArea();
  // More than one sweep, so that the sweep passes the right end and starts
  // again, and the meters rise, fall and reach the clip level.
  for (int t = 0; t < 150; ++t) {
    // The front panel turned while the interface streams: frames that
    // change more than the live items, after which the kept picture must
    // show the new settings.
    // Streaming mode recolours the strips' backgrounds, under the waveform
    // boxes too, where the live strips reach past the boxes' edges.
    if (t == 60) report(commonSettingMessage(musicStreamingSw, 1));
    if (t == 90) report(channelSettingMessage(directMonitorLevel, 1, 30));
    frame(t);
    const qint64 area = screen.takeArea();
    // But for the first sample of a sweep, which greys every other slot, a
    // frame repaints narrow strips, not whole boxes.
    const bool sweepStarted = box(0).list().writeIndex == 0;
    const bool settingChanged = t == 60 || t == 61 || t == 90 || t == 91;
    if (t > 2 && !sweepStarted && !settingChanged) {
      EXPECT_LT(area, boxes / 4) << "frame " << t;
    }
  }
  // The last frame's paint, should it wait for its turn.
  scheduler.advanceBy(view->framePacer().framePeriod());
  turn();
  // Nearly every frame changed only the live items and went over the kept
  // picture; the first, each that started a sweep, and the two with a
  // setting need not have.
  EXPECT_GT(view->liveFrame().paints(), 120);
  const QImage shown = screen.onScreen();
  const QImage whole = screen.paintedAfresh();
  ASSERT_EQ(shown.size(), whole.size());
  EXPECT_EQ(differing(shown, whole), 0);
}

// Shown from a task of the loop, as the program shows its window, the
// widgets' requests to be repainted wait for the loop's next pass, and the
// window's first paint, which its exposure brings, comes before them: they
// would paint the whole window again, the same picture, on the start-up's
// path.
TEST_F(PartialRepaint, AWindowShownFromTheLoopIsNotPaintedWholeAgain) {
  start();
  view = std::make_unique<AppView>(std::move(container));
  const QSizeF design = view->mainContainer()->designSize();
  view->resize(qRound(design.width() * scale), qRound(design.height() * scale));
  LateRepaintWatch watch(*view);
  QMetaObject::invokeMethod(view.get(), [this] { view->show(); }, Qt::QueuedConnection);
  for (int i = 0; i < 5; ++i) {
    settle();
    scheduler.advanceBy(view->framePacer().framePeriod());
    turn();
  }
  EXPECT_TRUE(watch.painted());
  EXPECT_EQ(watch.lateRequests(), 0);
}

}  // namespace
}  // namespace mix
