// What a person sees in each state of the link, pinned by reference
// pictures and by colour probes at the layout's coordinates.
#include <gtest/gtest.h>

#include "app_core/views/main/channel/channel.h"
#include "app_core/views/main/master/level_meter.h"
#include "app_core/views/main/master/master.h"
#include "screen/screen_picture.h"
#include "screen/screen_test.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using testing::colorNear;
using testing::pixelAt;
using testing::commonSettingMessage;
using testing::peakMessage;

const QColor channelBlock(0x3C, 0x46, 0x56);
const QColor dialBlock(0x89, 0x89, 0x89);
const QColor backbone(0x5F, 0x5F, 0x5F);

// Half of a colour over black: what the dimmed mixer shows.
QColor dimmed(const QColor& c) { return QColor(c.red() / 2, c.green() / 2, c.blue() / 2); }

// Points in the design area (the mixer sits 3 units in from its left and
// top edges).
constexpr QPointF inMixer(qreal x, qreal y) { return {3 + x, 3 + y}; }
// Channel 0's block left of the waveform, the empty part of its dial block
// left of the level dial, and the backbone in the gap below channel 0.
constexpr QPointF channelBlockPoint = inMixer(5, 19 + 24);
constexpr QPointF dialBlockPoint = inMixer(200, 19 + 30);
constexpr QPointF backbonePoint = inMixer(270, 68.5);
constexpr QPointF flexibleSpacePoint = inMixer(270, 124);

class ScreenPictures : public testing::ScreenTest {};

TEST_F(ScreenPictures, NotInitialisedIsDimmedAndTitledDisconnected) {
  show();
  EXPECT_EQ(facilities.title(), "OSTREL KR-7 Mix Control (Disconnected)");
  const QImage image = picture();
  EXPECT_TRUE(colorNear(pixelAt(image, channelBlockPoint, scale), dimmed(channelBlock)));
  EXPECT_TRUE(colorNear(pixelAt(image, dialBlockPoint, scale), dimmed(dialBlock)));
  EXPECT_TRUE(colorNear(pixelAt(image, backbonePoint, scale), dimmed(backbone)));
  EXPECT_TRUE(testing::matchesReference(image, QStringLiteral("not_initialised")));
}

TEST_F(ScreenPictures, ConnectionFailedShowsTheErrorBoxOverTheDimmedMixer) {
  attachDevice();
  fake.refuseConnect = {fake.deviceInput};
  show();
  const QRectF box = screen().errorBoxRect();
  ASSERT_FALSE(box.isEmpty());
  const QImage image = picture();
  // The box is not dimmed; the mixer around it is.
  EXPECT_TRUE(colorNear(pixelAt(image, box.topLeft() + QPointF(4, 4), scale), channelBlock));
  EXPECT_TRUE(colorNear(pixelAt(image, box.bottomRight() - QPointF(4, 4), scale), channelBlock));
  EXPECT_TRUE(colorNear(pixelAt(image, channelBlockPoint, scale), dimmed(channelBlock)));
  EXPECT_TRUE(testing::matchesReference(image, QStringLiteral("connection_failed")));
}

TEST_F(ScreenPictures, InitialisedInMusicModeWithLivePeaks) {
  attachDevice();
  show();
  sendPeaks(150, 2);
  EXPECT_EQ(facilities.title(), "OSTREL KR-7 Mix Control");
  scheduler.advanceBy(60ms);  // the opacity animation
  const QImage image = picture();
  EXPECT_TRUE(colorNear(pixelAt(image, channelBlockPoint, scale), channelBlock));
  EXPECT_TRUE(colorNear(pixelAt(image, dialBlockPoint, scale), dialBlock));
  EXPECT_TRUE(colorNear(pixelAt(image, backbonePoint, scale), backbone));
  EXPECT_TRUE(colorNear(pixelAt(image, flexibleSpacePoint, scale), backbone));
  // The filled routing arrow right of the dial block.
  EXPECT_TRUE(colorNear(pixelAt(image, inMixer(400, 19 + 24), scale), channelBlock));
  EXPECT_TRUE(testing::matchesReference(image, QStringLiteral("music_live_peaks")));
}

TEST_F(ScreenPictures, StreamingModeOutlinesTheArrows) {
  attachDevice();
  show();
  report(commonSettingMessage(0x00, 1));
  sendPeaks(60, 2);
  scheduler.advanceBy(60ms);
  const QImage image = picture();
  // The outline's inside stays black; its top edge is drawn.
  EXPECT_TRUE(colorNear(pixelAt(image, inMixer(370, 19 + 24), scale), Qt::black));
  EXPECT_TRUE(colorNear(pixelAt(image, inMixer(370, 19 + 1), scale), channelBlock, 40));
  EXPECT_TRUE(testing::matchesReference(image, QStringLiteral("streaming_mode")));
}

TEST_F(ScreenPictures, ClipLatchedOnTheMasterMeter) {
  attachDevice();
  show();
  fake.deliver(peakMessage({{9000, 9000}, {4000, 4000}}, 127, 70));
  sendPeaks(20, 2);
  scheduler.advanceBy(60ms);
  auto* meter = mixer().master()->levelMeter();
  ASSERT_TRUE(meter->peekIndicators().left);
  EXPECT_FALSE(meter->peekIndicators().right);
  EXPECT_TRUE(testing::matchesReference(picture(), QStringLiteral("clip_latched")));
}

TEST_F(ScreenPictures, TheKr9LayoutFromTheOneOverride) {
  attachDevice(Target::p615);
  show(Target::p615);
  sendPeaks(120, 4);
  scheduler.advanceBy(60ms);
  EXPECT_EQ(facilities.title(), "OSTREL KR-9 Mix Control");
  const QImage image = picture();
  ASSERT_EQ(image.size(), QSize(832, 562));
  // Channel 3's block and the backbone in the flexible space above the master.
  EXPECT_TRUE(colorNear(pixelAt(image, inMixer(5, 172 + 24), scale), channelBlock));
  EXPECT_TRUE(colorNear(pixelAt(image, inMixer(270, 227), scale), backbone));
  EXPECT_TRUE(testing::matchesReference(image, QStringLiteral("kr9")));
}

}  // namespace
}  // namespace mix
