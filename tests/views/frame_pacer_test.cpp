// The frame pacer on virtual time: a window paints at once after a quiet
// spell, at most once per frame under a stream of updates, and the one
// paint of a frame covers everything that became dirty in it.
#include "app_core/views/app/frame_pacer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <limits>
#include <vector>

#include "runtime/scheduling/virtual_scheduler.h"

namespace mix {
namespace {

using namespace std::chrono_literals;

class CountingWindow : public QWidget {
public:
  CountingWindow() {
    resize(200, 100);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  std::vector<QRegion> paints;

protected:
  void paintEvent(QPaintEvent* event) override {
    paints.push_back(event->region());
    QPainter(this).fillRect(event->rect(), Qt::black);
  }
};

class FramePacerTest : public ::testing::Test {
protected:
  void SetUp() override {
    scheduler.advanceBy(1000ms);
    window.show();
    pacer.attach(&window);
    turn();
    // The first paint of a newly shown window, whatever came of it.
    scheduler.advanceBy(100ms);
    turn();
    window.paints.clear();
  }

  // What one turn of a busy loop delivers: posted events, the update
  // request among them.
  void turn() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  int paints() const { return static_cast<int>(window.paints.size()); }

  VirtualScheduler scheduler;
  CountingWindow window;
  FramePacer pacer;
};

TEST_F(FramePacerTest, AnUpdateAfterAQuietSpellPaintsAtOnce) {
  window.update(QRect(0, 0, 10, 10));
  turn();
  EXPECT_EQ(paints(), 1);
  EXPECT_FALSE(pacer.waiting());
}

TEST_F(FramePacerTest, ABurstWithinAFrameCostsOnePaintThatCoversItAll) {
  window.update(QRect(0, 0, 10, 10));
  turn();
  ASSERT_EQ(paints(), 1);
  // Nine more within the same frame, each on a turn of its own.
  for (int i = 1; i < 10; ++i) {
    window.update(QRect(i * 15, 20, 10, 10));
    turn();
  }
  EXPECT_EQ(paints(), 1);
  EXPECT_TRUE(pacer.waiting());
  scheduler.advanceBy(pacer.framePeriod() - 1ms);
  turn();
  EXPECT_EQ(paints(), 1);
  scheduler.advanceBy(1ms);
  turn();
  ASSERT_EQ(paints(), 2);
  EXPECT_FALSE(pacer.waiting());
  for (int i = 1; i < 10; ++i) {
    EXPECT_TRUE(window.paints.back().contains(QRect(i * 15, 20, 10, 10))) << i;
  }
}

TEST_F(FramePacerTest, AStreamOfUpdatesPaintsOncePerFrame) {
  // 500 updates a second for a second of virtual time.
  for (int i = 0; i < 500; ++i) {
    window.update(QRect(i % 190, 40, 10, 10));
    turn();
    scheduler.advanceBy(2ms);
    turn();
  }
  const int frames = static_cast<int>(1000ms / pacer.framePeriod());
  EXPECT_GE(paints(), frames - 1);
  EXPECT_LE(paints(), frames + 1);
  EXPECT_GT(pacer.heldBack(), 0);
}

TEST_F(FramePacerTest, AFrameWithNothingNewPaintsNothing) {
  window.update(QRect(0, 0, 10, 10));
  turn();
  scheduler.advanceBy(10 * pacer.framePeriod());
  turn();
  EXPECT_EQ(paints(), 1);
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(FramePacerTest, ALetGoWindowGetsTheRequestHeldBackForIt) {
  window.update(QRect(0, 0, 10, 10));
  turn();
  window.update(QRect(20, 0, 10, 10));
  turn();
  ASSERT_TRUE(pacer.waiting());
  pacer.attach(nullptr);
  EXPECT_FALSE(pacer.waiting());
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  turn();
  ASSERT_EQ(paints(), 2);
  EXPECT_TRUE(window.paints.back().contains(QRect(20, 0, 10, 10)));
  // And from then on, as Qt paints without it.
  window.update(QRect(40, 0, 10, 10));
  turn();
  EXPECT_EQ(paints(), 3);
}

// The same burst without the pacer: the setup is one that would paint on
// every turn.
TEST_F(FramePacerTest, WithoutItEveryTurnOfABurstPaints) {
  pacer.attach(nullptr);
  for (int i = 0; i < 10; ++i) {
    window.update(QRect(i * 15, 20, 10, 10));
    turn();
  }
  EXPECT_EQ(paints(), 10);
}

TEST(FramePacer, TheFramePeriodFollowsTheScreensRefreshRate) {
  EXPECT_EQ(FramePacer::framePeriodFor(60), 16ms);
  EXPECT_EQ(FramePacer::framePeriodFor(59.94), 16ms);
  EXPECT_EQ(FramePacer::framePeriodFor(144), 6ms);
  EXPECT_EQ(FramePacer::framePeriodFor(30), 33ms);
  // Nothing sensible reported: 60 Hz.
  EXPECT_EQ(FramePacer::framePeriodFor(0), 16ms);
  EXPECT_EQ(FramePacer::framePeriodFor(-1), 16ms);
  EXPECT_EQ(FramePacer::framePeriodFor(std::numeric_limits<double>::quiet_NaN()), 16ms);
  EXPECT_EQ(FramePacer::framePeriodFor(1e9), 16ms);
}

}  // namespace
}  // namespace mix
