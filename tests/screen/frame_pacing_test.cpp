// The whole screen in its real view: every peak sample reaches the ring, but
// a burst of them costs the window one paint per frame of the display.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app_core/views/main/channel/channel.h"
#include "app_core/views/main/channel/visualizer_container.h"
#include "app_core/views/main/channel/wave_form_area.h"
#include "app_core/views/main/channel/wave_form_visualizer.h"
#include "screen/screen_test.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using test::peakMessage;

class FramePacing : public test::ScreenTest {
protected:
  // One turn of the Qt loop: the update requests of the window.
  void turn() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  const FramePacer& pacer() { return view->framePacer(); }
  const WaveFormVisualizer& box(int channel) {
    return *mixer().channels().at(channel)->waveFormArea()->visualizerContainer()->visualizer();
  }
};

TEST_F(FramePacing, TheViewsWindowIsPaced) {
  show();
  EXPECT_EQ(pacer().window(), view.get());
}

TEST_F(FramePacing, ABurstOfPeakMessagesIsAllInTheRingAndCostsOnePaintPerFrame) {
  attachDevice();
  show();
  report(peakMessage({{100, 100}, {100, 100}}, 10, 10));
  scheduler.advanceBy(100ms);  // the fade in
  turn();
  scheduler.advanceBy(100ms);  // quiet
  turn();
  const int before = pacer().paints();
  const int written = box(0).list().writeIndex;

  // Twenty messages within one frame, each handled on a turn of its own.
  for (int i = 1; i <= 20; ++i) {
    report(peakMessage({{100 * i, 50 * i}, {10 * i, 20 * i}}, 10 + i, 10 + i));
    turn();
  }
  // The first paints at once, after the quiet spell; the rest wait.
  EXPECT_EQ(pacer().paints(), before + 1);
  EXPECT_TRUE(pacer().waiting());
  scheduler.advanceBy(pacer().framePeriod());
  turn();
  EXPECT_EQ(pacer().paints(), before + 2);
  EXPECT_FALSE(pacer().waiting());

  // Every sample is in the ring, the newest last.
  const WaveDataList& ring = box(0).list();
  EXPECT_EQ((ring.writeIndex - written + WaveDataList::sampleCount) % WaveDataList::sampleCount, 20);
  ASSERT_EQ(ring.size(), static_cast<std::size_t>(WaveDataList::sampleCount));
  for (int i = 1; i <= 20; ++i) {
    const auto& sample = (*ring.samples)[ring.size() - 21 + i];
    EXPECT_EQ(sample.positivePeak, 100 * i) << i;
    EXPECT_EQ(sample.negativePeak, 50 * i) << i;
  }
}

// The background mode's hidden window: every peak still reaches the ring, so
// that the window shows the latest when it comes back, but nothing is
// painted and no frame is waited for.
TEST_F(FramePacing, AHiddenWindowPaintsNothingAndKeepsTheRing) {
  attachDevice();
  show();
  report(peakMessage({{100, 100}, {100, 100}}, 10, 10));
  scheduler.advanceBy(100ms);
  turn();
  view->window()->hide();
  turn();
  EXPECT_FALSE(pacer().waiting()) << "no frame's timer is left for a hidden window";
  const int before = pacer().paints();
  const int written = box(0).list().writeIndex;
  for (int i = 1; i <= 20; ++i) {
    report(peakMessage({{100 * i, 50 * i}, {10 * i, 20 * i}}, 10 + i, 10 + i));
    turn();
    scheduler.advanceBy(pacer().framePeriod());
    turn();
  }
  EXPECT_EQ(pacer().paints(), before);
  EXPECT_FALSE(pacer().waiting());
  EXPECT_EQ((box(0).list().writeIndex - written + WaveDataList::sampleCount) % WaveDataList::sampleCount, 20);
  EXPECT_EQ(box(0).list().samples->back().positivePeak, 2000);
  view->window()->show();
  turn();
  scheduler.advanceBy(pacer().framePeriod());
  turn();
  EXPECT_GT(pacer().paints(), before) << "shown again, it paints";
}

}  // namespace
}  // namespace mix
