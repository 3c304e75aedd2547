#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPainter>
#include <cmath>

#include "app_core/constants/magnification_table.h"
#include "app_core/views/app_fonts.h"
#include "app_core/views/shared/asset_image.h"
#include "support/no_thread_starts.h"

namespace mix {
namespace {

TEST(AppFontsTest, TheScreensFamilyIsTheBundledFont) {
  loadAppFonts();
  const QFontInfo info(QFont(QString::fromLatin1(appFontFamily)));
  EXPECT_EQ(info.family().toStdString(), "TeX Gyre Heros");
  // Measured at the design's fractional sizes, linearly.
  EXPECT_NEAR(appTextWidth(QStringLiteral("-38.7"), 7) * 2, appTextWidth(QStringLiteral("-38.7"), 14), 1e-6);
  EXPECT_GT(appTextWidth(QStringLiteral("-38.7"), 7), 10);
  EXPECT_LT(appTextWidth(QStringLiteral("-38.7"), 7), 25);
}

// Every image the screen names, with the height it is drawn at (at most):
// each must hold at least 8 pixels per unit of it.
struct AssetUse {
  const char* path;
  double drawnHeight;
};

class AssetFileTest : public ::testing::TestWithParam<AssetUse> {};

TEST_P(AssetFileTest, IsInTheResourcesAtEightTimesItsSize) {
  const AssetUse& a = GetParam();
  const QImage image = AssetImage::load(QString::fromLatin1(a.path));
  ASSERT_FALSE(image.isNull()) << a.path;
  EXPECT_GE(image.height(), std::ceil(8 * a.drawnHeight)) << a.path;
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << a.path << ": drawn on a transparent ground";
}

INSTANTIATE_TEST_SUITE_P(
    Images, AssetFileTest,
    ::testing::Values(
        AssetUse{"assets/images/product_name_p614.png", 10}, AssetUse{"assets/images/product_name_p615.png", 10},
        AssetUse{"assets/images/ostrel_logo.png", 9}, AssetUse{"assets/images/channel_num_1.png", 18},
        AssetUse{"assets/images/channel_num_2.png", 18}, AssetUse{"assets/images/channel_num_3.png", 18},
        AssetUse{"assets/images/channel_num_4.png", 18}, AssetUse{"assets/images/usb_in_1.png", 9},
        AssetUse{"assets/images/usb_in_2.png", 9}, AssetUse{"assets/images/usb_in_3.png", 9},
        AssetUse{"assets/images/usb_in_4.png", 9}, AssetUse{"assets/images/streaming_mix.png", 7.5},
        AssetUse{"assets/images/direct_monitor_mix.png", 7.5}, AssetUse{"assets/images/dial_level.png", 5.5},
        AssetUse{"assets/images/dial_pan.png", 5.5}, AssetUse{"assets/images/dial_level_min.png", 5.5},
        AssetUse{"assets/images/dial_level_max.png", 5.5}, AssetUse{"assets/images/dial_pan_min.png", 5.5},
        AssetUse{"assets/images/dial_pan_max.png", 5.5}, AssetUse{"assets/images/dial_knob.png", 16.5},
        AssetUse{"assets/images/level_meter_l.png", 5.5}, AssetUse{"assets/images/level_meter_r.png", 5.5},
        AssetUse{"assets/images/level_meter_-48.png", 5.5}, AssetUse{"assets/images/level_meter_-30.png", 5.5},
        AssetUse{"assets/images/level_meter_-24.png", 5.5}, AssetUse{"assets/images/level_meter_-18.png", 5.5},
        AssetUse{"assets/images/level_meter_-12.png", 5.5}, AssetUse{"assets/images/level_meter_-6.png", 5.5},
        AssetUse{"assets/images/level_meter_0.png", 5.5}, AssetUse{"assets/images/loopback.png", 10},
        AssetUse{"assets/images/music_off.png", 10}, AssetUse{"assets/images/music_on.png", 10},
        AssetUse{"assets/images/streaming_off.png", 10}, AssetUse{"assets/images/streaming_on.png", 10},
        AssetUse{"assets/images/usb_out_1_2_off.png", 10}, AssetUse{"assets/images/usb_out_1_2_on.png", 10},
        AssetUse{"assets/images/usb_out_3_4_off.png", 10}, AssetUse{"assets/images/usb_out_3_4_on.png", 10},
        AssetUse{"assets/images/usb_out_icon_off.png", 8}, AssetUse{"assets/images/usb_out_icon_on.png", 8},
        AssetUse{"assets/images/usb_in_1_2.png", 10}, AssetUse{"assets/images/direct_monitor.png", 15.5}));

TEST(AssetImageTest, UnknownPathsDrawNothing) {
  EXPECT_TRUE(AssetImage::load(QStringLiteral("assets/images/none.png")).isNull());
  EXPECT_TRUE(AssetImage::load(QString()).isNull());
  EXPECT_EQ(AssetImage::naturalSize(QStringLiteral("assets/images/none.png")), QSizeF(0, 0));
}

// What a caption looks like drawn into a transparent picture of `ratio`
// device pixels per logical one, scaled by `scale` more under the painter.
QImage drawnCaption(qreal ratio, qreal scale) {
  QImage canvas(QSize(40, 12) * ratio * scale, QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(ratio);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.scale(scale, scale);
  AssetImage::drawFitted(painter, QStringLiteral("assets/images/streaming_mix.png"), QRectF(1, 1, 38, 7.5));
  return canvas;
}

// Only the copies for the ratio drawn at last are kept: a window that moves
// to a screen of another scale and back draws what it drew before, and the
// size asked for without the pixels is the file's.
TEST(AssetImageTest, AChangeOfScaleAndBackDrawsTheSame) {
  const QImage first = drawnCaption(1, 2);
  const QImage other = drawnCaption(2, 1);
  const QImage back = drawnCaption(1, 2);
  EXPECT_EQ(back, first);
  EXPECT_NE(other.pixelColor(other.width() / 2, other.height() / 3).alpha(), 0) << "drawn at the other ratio too";
  EXPECT_EQ(AssetImage::naturalSize(QStringLiteral("assets/images/streaming_mix.png")) * AssetImage::pixelsPerUnit,
            QSizeF(AssetImage::load(QStringLiteral("assets/images/streaming_mix.png")).size()));
}

// An image decoded ahead on the thread pool draws as one decoded by its
// draw: the first paint takes the one, a paint at another scale and back
// the other. A path that names no asset decodes to nothing ahead either.
TEST(AssetImageTest, AnImageDecodedAheadDrawsAsOneDecodedWhenDrawn) {
  const QString path = QStringLiteral("assets/images/usb_out_3_4_on.png");
  auto drawn = [&path](qreal ratio) {
    QImage canvas(QSize(48, 14) * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    AssetImage::drawFitted(painter, path, QRectF(1, 1, 46, 11));
    return canvas;
  };
  AssetImage::prefetch(path);
  AssetImage::prefetch(QStringLiteral("assets/images/none.png"));
  const QImage ahead = drawn(1);
  drawn(2);
  const QImage whenDrawn = drawn(1);
  EXPECT_EQ(ahead, whenDrawn);
  EXPECT_NE(ahead.pixelColor(ahead.width() / 2, ahead.height() / 2).alpha(), 0) << "the caption is there";
  EXPECT_TRUE(AssetImage::load(QStringLiteral("assets/images/none.png")).isNull());
}

// Where no thread of the decoders can start, the image is decoded by the
// one who asks for it, rather than waited for forever.
TEST(AssetImageTest, ADecodeAheadThatNoThreadBeginsIsDoneByTheTaker) {
  if (!test::threadsCanBeRefusedHere()) GTEST_SKIP() << "the thread sanitizer ends a forked child that starts a thread";
  const int status = test::runWhereNoThreadStarts([] {
    const std::shared_future<QImage> image = AssetImage::decodeAhead([] { return QImage(3, 2, QImage::Format_ARGB32); });
    return image.get().size() == QSize(3, 2) ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(AssetImageTest, FittingKeepsTheProportions) {
  EXPECT_EQ(AssetImage::fitted(QSizeF(200, 100), QRectF(0, 0, 30, 5.5)), QRectF(9.5, 0, 11, 5.5));
  EXPECT_EQ(AssetImage::fitted(QSizeF(100, 100), QRectF(0, 4, 16.5, 18)), QRectF(0, 4.75, 16.5, 16.5));
  EXPECT_EQ(AssetImage::fitted(QSizeF(200, 100), QRectF(1, 1, 40, 5.5), Qt::AlignLeft | Qt::AlignVCenter),
            QRectF(1, 1, 11, 5.5));
}

TEST(MagnificationTableTest, TwentyOneRowsThreeDecibelsApart) {
  ASSERT_EQ(magnificationTable.size(), 21u);
  EXPECT_EQ(magnificationTable[0].scaleValue, 16383);
  EXPECT_EQ(magnificationTable[7].label, "21");
  EXPECT_EQ(magnificationTable[7].scaleValue, 1448);
  EXPECT_EQ(magnificationTable[20].scaleValue, 16);
  for (std::size_t i = 0; i < magnificationTable.size(); ++i) {
    EXPECT_EQ(magnificationTable[i].label, std::to_string(3 * i));
    // Each row halves the power (about 3 dB): full scale over a power of root 2.
    const double exact = 16384 / std::pow(2.0, static_cast<double>(i) / 2);
    EXPECT_NEAR(magnificationTable[i].scaleValue, exact, 1.0) << "row " << i;
  }
  EXPECT_EQ(&magnificationRow(-1), &magnificationTable[0]);
  EXPECT_EQ(&magnificationRow(25), &magnificationTable[20]);
}

}  // namespace
}  // namespace mix
