// Frames in which only live items changed are painted over a kept picture
// of the rest; what the window shows must be what a whole repaint shows,
// whatever else changes in between, and a live item that something covers
// or dims is painted the usual way.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QGraphicsView>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app_core/views/app/live_frame.h"
#include "app_core/views/shared/view_item.h"
#include "app_core/views/shared/view_scene.h"
#include "runtime/scheduling/virtual_scheduler.h"

namespace mix {
namespace {

// A filled box; its colour is a setting, so it is not live.
class Panel : public ViewItem {
public:
  using ViewItem::ViewItem;
  void setColor(QColor c) {
    color_ = c;
    update();
  }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(rect().adjusted(0.25, 0.25, -0.25, -0.25), color_);
  }

private:
  QColor color_ = Qt::darkCyan;
};

// A bar that moves, marking only the band between its old and new end.
class Bar : public ViewItem {
public:
  explicit Bar(QGraphicsItem* parent) : ViewItem(parent) { setLive(true); }
  void setLevel(qreal level) {
    const qreal was = level_;
    level_ = level;
    markChanged(QRectF(std::min(was, level) - 1, 0, std::abs(level - was) + 2, size().height()) & rect());
  }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    if (drawingStillPicture()) return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(QRectF(0, 0, level_, size().height()), QColor(0x72, 0x9D, 0xF7));
  }

private:
  qreal level_ = 0;
};

// A bar over a see-through box of its own, which it draws first and which
// never changes: the box is in the kept picture, and drawn a second time
// over it would come out darker.
class BoxedBar : public ViewItem {
public:
  explicit BoxedBar(QGraphicsItem* parent) : ViewItem(parent) { setLive(true); }
  void setLevel(qreal level) {
    const qreal was = level_;
    level_ = level;
    markChanged(QRectF(std::min(was, level) - 1, 0, std::abs(level - was) + 2, size().height()) & rect());
  }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    painter->setRenderHint(QPainter::Antialiasing);
    if (!paintingOverStillPicture()) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(QColor(255, 255, 255, 96));
      painter->drawRoundedRect(rect().adjusted(0.3, 0.3, -0.3, -0.3), 2.2, 2.2);
    }
    if (drawingStillPicture()) return;
    painter->fillRect(QRectF(0, 2.25, level_, size().height() - 4.5), QColor(0xF6, 0xCD, 0x48, 200));
  }

private:
  qreal level_ = 0;
};

// The window's way of painting, on a view of its own.
class LiveView : public QGraphicsView {
public:
  LiveView() {
    setScene(&scene_);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundBrush(Qt::black);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    scene_.setSceneRect(0, 0, 100, 40);
    setTransform(QTransform::fromScale(2, 2));
    resize(200, 80);
  }
  ViewScene& viewScene() { return scene_; }
  LiveFrame live;

protected:
  void paintEvent(QPaintEvent* event) override {
    const bool done = live.paint(*this, event->region(), scene_);
    scene_.clearLiveChanges();
    if (done) return;
    live.invalidate(event->region());
    QGraphicsView::paintEvent(event);
  }

private:
  ViewScene scene_;
};

class LiveFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    panel = new Panel();
    panel->setGeometry(QRectF(5, 5, 90, 30));
    view.viewScene().addItem(panel);
    bar = new Bar(panel);
    bar->setGeometry(QRectF(10, 10, 70, 10));
    view.show();
    settle();
  }
  void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  // One frame of the bar moving.
  void frame(int t) {
    bar->setLevel(5 + (t * 13) % 60);
    settle();
  }
  QImage onScreen() {
    return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }
  QImage wholeRepaint() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }

  LiveView view;
  Panel* panel = nullptr;
  Bar* bar = nullptr;
};

TEST_F(LiveFrameTest, LiveFramesShowWhatAWholeRepaintShows) {
  for (int t = 0; t < 20; ++t) frame(t);
  EXPECT_GE(view.live.paints(), 18);
  EXPECT_EQ(onScreen(), wholeRepaint());
}

TEST_F(LiveFrameTest, AChangeUnderTheLiveItemIsInTheNextKeptPicture) {
  for (int t = 0; t < 5; ++t) frame(t);
  panel->setColor(Qt::darkRed);
  settle();
  const int before = view.live.paints();
  for (int t = 5; t < 15; ++t) frame(t);
  EXPECT_GE(view.live.paints(), before + 9);
  EXPECT_EQ(onScreen(), wholeRepaint());
}

TEST_F(LiveFrameTest, AnythingDrawnOverTheLiveItemSendsEveryFrameTheUsualWay) {
  auto* over = new Panel();
  over->setGeometry(QRectF(40, 12, 10, 4));
  view.viewScene().addItem(over);
  settle();
  for (int t = 0; t < 10; ++t) frame(t);
  EXPECT_EQ(view.live.paints(), 0);
  EXPECT_EQ(onScreen(), wholeRepaint());
}

TEST_F(LiveFrameTest, ALiveItemDrawnThroughAnEffectGoesTheUsualWay) {
  auto* effect = new QGraphicsOpacityEffect();
  effect->setOpacity(0.5);
  panel->setGraphicsEffect(effect);
  settle();
  for (int t = 0; t < 10; ++t) frame(t);
  EXPECT_EQ(view.live.paints(), 0);
  EXPECT_EQ(onScreen(), wholeRepaint());
}

// The paints a widget gets.
class PaintCount : public QObject {
public:
  explicit PaintCount(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
  ~PaintCount() override { widget_->removeEventFilter(this); }
  int paints = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }

private:
  QWidget* widget_;
};

// What a live item marks is asked of the viewport in the same turn: the
// window's next update request paints it, without waiting for the scene's
// own pass over its dirty items, which Qt posts for a later turn of the
// loop. In a task of the scheduler the changes go to the viewport once the
// task is over, without one at once. Through an enabled effect the change
// goes by the scene, whose pass also redraws the effect's picture. Either
// way the window ends up as a whole repaint shows it.
TEST_F(LiveFrameTest, ALiveChangeReachesTheViewportInTheSameTurnUnlessAnEffectDrawsIt) {
  struct Case {
    const char* name;
    bool inATask;
    bool throughEffect;
  };
  for (const Case& c : {Case{"without a scheduler", false, false}, Case{"in a task of the scheduler", true, false},
                        Case{"through an effect", false, true}}) {
    SCOPED_TRACE(c.name);
    if (c.throughEffect) {
      auto* effect = new QGraphicsOpacityEffect();
      effect->setOpacity(0.5);
      panel->setGraphicsEffect(effect);
    }
    for (int t = 0; t < 3; ++t) frame(t);
    PaintCount count(view.viewport());
    if (c.inATask) {
      VirtualScheduler scheduler;
      SchedulerScope scope(scheduler);
      scheduler.post([this] {
        bar->setLevel(41);
        bar->setLevel(12);
      });
      scheduler.runUntilIdle();
    } else {
      bar->setLevel(41);
    }
    QCoreApplication::sendPostedEvents(view.window(), QEvent::UpdateRequest);
    EXPECT_EQ(count.paints, c.throughEffect ? 0 : 1);
    settle();
    EXPECT_EQ(count.paints, 1);
    EXPECT_EQ(onScreen(), wholeRepaint());
  }
}

TEST_F(LiveFrameTest, WhatALiveItemKeepsInThePictureIsDrawnOnceAndInPlace) {
  auto* boxed = new BoxedBar(panel);
  boxed->setGeometry(QRectF(10.25, 22.5, 70, 9));
  settle();
  const int before = view.live.paints();
  for (int t = 0; t < 20; ++t) {
    boxed->setLevel(3 + (t * 17) % 64);
    frame(t);
  }
  EXPECT_GE(view.live.paints(), before + 18);
  EXPECT_EQ(onScreen(), wholeRepaint());
}

// The kept picture goes where the viewport lies in the window, here inside
// a frame, not at the window's corner: under the bar a thin stripe, which
// the picture would show out of place.
TEST_F(LiveFrameTest, AViewportInsideAFrameGetsThePictureInItsPlace) {
  auto* stripe = new Panel(panel);
  stripe->setColor(Qt::yellow);
  stripe->setGeometry(QRectF(10, 14, 70, 1.5));
  stripe->stackBefore(bar);
  view.setFrameShape(QFrame::Box);
  view.setLineWidth(3);
  view.resize(206, 86);
  settle();
  const int before = view.live.paints();
  for (int t = 0; t < 20; ++t) frame(t);
  EXPECT_GE(view.live.paints(), before + 18);
  EXPECT_EQ(onScreen(), wholeRepaint());
}

// Marked, then gone before the frame came: its note must not outlive it.
TEST_F(LiveFrameTest, ALiveItemGoneBeforeThePaintLeavesNoNoteBehind) {
  for (int t = 0; t < 3; ++t) frame(t);
  bar->setLevel(33);
  delete bar;
  bar = nullptr;
  EXPECT_TRUE(view.viewScene().liveChanges().empty());
  settle();
  EXPECT_EQ(onScreen(), wholeRepaint());
}

// A live item that marks past itself while a panel beside it changes: the
// frame lies within what it marked but reaches past the kept areas, where
// the picture holds nothing, so it goes the usual way.
TEST_F(LiveFrameTest, AFrameReachingPastTheKeptAreasGoesTheUsualWay) {
  auto* beside = new Panel(panel);
  beside->setGeometry(QRectF(10, 27, 20, 5));
  settle();
  for (int t = 0; t < 5; ++t) frame(t);
  const int before = view.live.paints();
  beside->setColor(Qt::darkRed);
  bar->markChanged(bar->rect().adjusted(0, 0, 0, 20));
  settle();
  EXPECT_EQ(view.live.paints(), before);
  EXPECT_EQ(onScreen(), wholeRepaint());
  for (int t = 5; t < 15; ++t) frame(t);
  EXPECT_GE(view.live.paints(), before + 9);
  EXPECT_EQ(onScreen(), wholeRepaint());
}

// Moved by less than what it marks, a live item's frame lies within its
// marks; the picture still has its box where it was, so that frame goes
// the usual way, and the next ones over the picture drawn again.
TEST_F(LiveFrameTest, AFrameInWhichALiveItemMovedGoesTheUsualWay) {
  auto* boxed = new BoxedBar(panel);
  boxed->setGeometry(QRectF(10.25, 22.5, 70, 9));
  settle();
  for (int t = 0; t < 5; ++t) frame(t);
  const int before = view.live.paints();
  boxed->setPos(boxed->pos() + QPointF(0.2, 0));
  boxed->markChanged(boxed->rect().adjusted(-1, -1, 1, 1));
  settle();
  EXPECT_EQ(view.live.paints(), before);
  EXPECT_EQ(onScreen(), wholeRepaint());
  for (int t = 5; t < 15; ++t) {
    boxed->setLevel(3 + (t * 17) % 64);
    frame(t);
  }
  EXPECT_GE(view.live.paints(), before + 9);
  EXPECT_EQ(onScreen(), wholeRepaint());
}

// How the live items come to lie otherwise between frames. The picture is
// kept only around them; the kept areas follow, and the frames after are
// painted over the picture again.
struct Relayout {
  const char* name;
  // May add live items of its own, which move with the bar from then on.
  void (*change)(Panel& panel, Bar& bar, std::vector<Bar*>& added);
};

class LiveFrameRelayoutTest : public LiveFrameTest, public ::testing::WithParamInterface<Relayout> {};

TEST_P(LiveFrameRelayoutTest, TheKeptAreasFollowTheLiveItems) {
  for (int t = 0; t < 5; ++t) frame(t);
  std::vector<Bar*> added;
  GetParam().change(*panel, *bar, added);
  settle();
  const int before = view.live.paints();
  for (int t = 5; t < 25; ++t) {
    for (Bar* more : added) more->setLevel(1 + (t * 7) % 6);
    frame(t);
  }
  EXPECT_GE(view.live.paints(), before + 18);
  EXPECT_EQ(onScreen(), wholeRepaint());
}

INSTANTIATE_TEST_SUITE_P(
    , LiveFrameRelayoutTest,
    ::testing::Values(
        // An area of its own at the panel's far corner.
        Relayout{"ASecondLiveItemFarFromTheFirst",
                 [](Panel& panel, Bar&, std::vector<Bar*>& added) {
                   added.push_back(new Bar(&panel));
                   added.back()->setGeometry(QRectF(84, 24, 8, 8));
                 }},
        // Right below the first: one area for both.
        Relayout{"ASecondLiveItemRightBelowTheFirst",
                 [](Panel& panel, Bar&, std::vector<Bar*>& added) {
                   added.push_back(new Bar(&panel));
                   added.back()->setGeometry(QRectF(10, 22, 70, 3));
                 }},
        Relayout{"TheLiveItemGrows", [](Panel&, Bar& bar, std::vector<Bar*>&) { bar.setGeometry(QRectF(10, 10, 80, 18)); }},
        Relayout{"TheLiveItemMoves", [](Panel&, Bar& bar, std::vector<Bar*>&) { bar.setPos(12, 21); }},
        Relayout{"TheViewGrows", [](Panel& panel, Bar&, std::vector<Bar*>&) {
                   panel.scene()->views().front()->resize(240, 100);
                 }}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace mix
