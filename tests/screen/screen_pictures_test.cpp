// What a person sees in each state of the link, pinned by reference
// pictures and by colour probes at the layout's coordinates.
#include <gtest/gtest.h>

#include <algorithm>

#include "app_core/views/main/channel/channel.h"
#include "app_core/views/main/master/level_meter.h"
#include "app_core/views/main/master/master.h"
#include "screen/screen_pictures.h"
#include "screen/screen_test.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using test::screen::colorNear;
using test::screen::pixelAt;
using test::commonSettingMessage;
using test::peakMessage;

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

// The brightest channel value of any pixel in a part of the design area.
int brightest(const QImage& image, const QRectF& part, qreal scale) {
  const QRect pixels = QRectF(part.topLeft() * scale, part.bottomRight() * scale).toAlignedRect() & image.rect();
  int best = 0;
  for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      best = std::max({best, c.red(), c.green(), c.blue()});
    }
  }
  return best;
}

class ScreenPictures : public test::ScreenTest {
protected:
  // The diagnostics band is drawn undimmed over the dimmed mixer: darker
  // than the dimmed channel block at its left end, with text as bright as
  // it is drawn (dimmed, it would be at most half of that).
  void expectReadableLine(const QImage& image) {
    const QRectF band = screen().diagnosticsRect();
    ASSERT_FALSE(band.isNull());
    const QColor under = pixelAt(image, QPointF(5, band.center().y()), scale);
    EXPECT_LT(under.blue(), dimmed(channelBlock).blue() / 2);
    EXPECT_GE(brightest(image, band, scale), 0xE0);
    // Nothing bright above or below it: one line.
    EXPECT_LT(brightest(image, QRectF(150, band.top() - 6, 100, 5), scale), 0x90);
    EXPECT_LT(brightest(image, QRectF(150, band.bottom() + 1, 100, 5), scale), 0x90);
  }
};

TEST_F(ScreenPictures, NotInitialisedIsDimmedAndTitledDisconnected) {
  // A machine whose sequencer lists only its own through port.
  fake.inputs = fake.outputs = {{"Midi Through Port-0", "14:0"}};
  fake.reportServices("alsa", "ready", "unknown");
  show();
  EXPECT_EQ(facilities.title(), "OSTREL KR-7 Mix Control (Disconnected)");
  EXPECT_EQ(screen().diagnosticsText(), QStringLiteral("MIDI ports found, but none is a KR-7."));
  const QImage image = picture();
  EXPECT_TRUE(colorNear(pixelAt(image, channelBlockPoint, scale), dimmed(channelBlock)));
  EXPECT_TRUE(colorNear(pixelAt(image, dialBlockPoint, scale), dimmed(dialBlock)));
  EXPECT_TRUE(colorNear(pixelAt(image, backbonePoint, scale), dimmed(backbone)));
  expectReadableLine(image);
  EXPECT_TRUE(test::screen::matchesReference(image, QStringLiteral("not_initialised")));
}

TEST_F(ScreenPictures, TheLongestLineFitsTheWidth) {
  fake.inputs = {{"KR-9 Mix Control", "1"}};
  fake.outputs = {{"KR-9 Mix Control", "2"}};
  show();
  ASSERT_TRUE(screen().diagnosticsText().startsWith(QStringLiteral("A KR-9 is connected")));
  const QImage image = picture();
  expectReadableLine(image);
  // Centred with room to spare at both ends.
  const QRectF band = screen().diagnosticsRect();
  EXPECT_LT(brightest(image, QRectF(band.left(), band.top(), 6, band.height()), scale), 0x40);
  EXPECT_LT(brightest(image, QRectF(band.right() - 6, band.top(), 6, band.height()), scale), 0x40);
  EXPECT_TRUE(test::screen::matchesReference(image, QStringLiteral("other_model_line")));
}

TEST_F(ScreenPictures, ASilentInterfaceGetsTheRetryLineAndNoErrorBox) {
  attachDevice();
  fake.device->answersIdentity = false;
  show();
  scheduler.advanceBy(6s);  // six identity requests, a second apart
  EXPECT_EQ(screen().diagnosticsText(), QStringLiteral("The KR-7 does not answer. Trying again in 2 s."));
  EXPECT_TRUE(screen().errorBoxRect().isEmpty());
  const QImage image = picture();
  EXPECT_TRUE(colorNear(pixelAt(image, channelBlockPoint, scale), dimmed(channelBlock)));
  expectReadableLine(image);
  EXPECT_TRUE(test::screen::matchesReference(image, QStringLiteral("handshake_retry_line")));
}

TEST_F(ScreenPictures, ConnectionFailedShowsTheErrorBoxOverTheDimmedMixer) {
  attachDevice();
  fake.refuseConnect = {fake.deviceInput};
  show();
  const QRectF box = screen().errorBoxRect();
  ASSERT_FALSE(box.isEmpty());
  ASSERT_TRUE(screen().diagnosticsRect().isNull());
  const QImage image = picture();
  // The box is not dimmed; the mixer around it is.
  EXPECT_TRUE(colorNear(pixelAt(image, box.topLeft() + QPointF(4, 4), scale), channelBlock));
  EXPECT_TRUE(colorNear(pixelAt(image, box.bottomRight() - QPointF(4, 4), scale), channelBlock));
  EXPECT_TRUE(colorNear(pixelAt(image, channelBlockPoint, scale), dimmed(channelBlock)));
  EXPECT_TRUE(test::screen::matchesReference(image, QStringLiteral("connection_failed")));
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
  EXPECT_TRUE(test::screen::matchesReference(image, QStringLiteral("music_live_peaks")));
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
  EXPECT_TRUE(test::screen::matchesReference(image, QStringLiteral("streaming_mode")));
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
  EXPECT_TRUE(test::screen::matchesReference(picture(), QStringLiteral("clip_latched")));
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
  EXPECT_TRUE(test::screen::matchesReference(image, QStringLiteral("kr9")));
}

}  // namespace
}  // namespace mix
