#include "app_core/views/main/channel/wave_form_visualizer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

namespace mix {
namespace {

using Paint = WaveFormVisualizer::LastPaint;

visualizer::WaveData sample(int i) {
  const int peak = static_cast<int>(2400 * (0.5 + 0.5 * std::sin(i * 0.37)));
  return {peak, (i * 7919) % 2600};
}

// The largest difference of any channel between two pictures.
int maxDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
      if (d > 6 && getenv("DUMP")) fprintf(stderr, "diff %d at %d,%d: %08x vs %08x\n", d, x, y, p, q);
      worst = std::max(worst, d);
    }
  return worst;
}

class WaveFormVisualizerTest : public ::testing::Test {
protected:
  WaveFormVisualizerTest() { box.setGeometry(QRectF(0, 0, 136.5, 37)); }

  // At scale 2, off the pixel grid, over the channel block's colour.
  QImage render(bool kept, qreal scale = 2) {
    QImage image(QSize(qCeil(140 * scale), qCeil(40 * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x3C, 0x46, 0x56));
    QPainter p(&image);
    p.setTransform(QTransform::fromScale(scale, scale) * QTransform::fromTranslate(3.3, 2.6));
    if (kept) box.paint(&p, nullptr, nullptr);
    else WaveFormVisualizer::paintBox(p, box.size(), box.list(), box.scale());
    return image;
  }

  void expectSamePicture(const char* when) {
    const QImage kept = render(true);
    // Edge pixels may round their coverage a level apart: the outlines that
    // cover them are cut differently.
    EXPECT_LE(maxDifference(kept, render(false)), 6) << when;
  }

  WaveFormVisualizer box;
};

TEST_F(WaveFormVisualizerTest, RedrawingOnlyTheNewSlotsGivesTheWholePicture) {
  WaveDataList list = WaveDataList::seed();
  std::vector<Paint> paints;
  for (int i = 0; i < 240; ++i) {
    list = list.next(sample(i));
    // Now and then two samples arrive between paints.
    if (i % 17 == 5) list = list.next(sample(1000 + i));
    box.setParams(list, 2048);
    expectSamePicture(("after sample " + std::to_string(i)).c_str());
    paints.push_back(box.lastPaint());
    if (HasFailure()) return;
  }
  EXPECT_EQ(paints.front(), Paint::full);
  const auto partial = std::count(paints.begin(), paints.end(), Paint::partial);
  const auto full = std::count(paints.begin(), paints.end(), Paint::full);
  EXPECT_GT(partial, 200);
  // The first paint and one per pass of the sweep past the right end.
  EXPECT_EQ(full, 3);
}

TEST_F(WaveFormVisualizerTest, WhatChangesEverySlotDrawsAll) {
  WaveDataList list = WaveDataList::seed();
  for (int i = 0; i < 50; ++i) list = list.next(sample(i));
  box.setParams(list, 2048);
  render(true);
  box.setParams(list, 2048);
  render(true);
  EXPECT_EQ(box.lastPaint(), Paint::reused) << "nothing new: the kept picture serves";
  box.setParams(list, 1024);
  expectSamePicture("new magnification");
  EXPECT_EQ(box.lastPaint(), Paint::full);
  WaveDataList other = WaveDataList::seed().next(sample(3));
  box.setParams(other, 1024);
  expectSamePicture("a new ring");
  EXPECT_EQ(box.lastPaint(), Paint::full);
  // 112 samples later the write index is back where it was: all is new.
  for (int i = 0; i < 112; ++i) other = other.next(sample(500 + i));
  box.setParams(other, 1024);
  expectSamePicture("a whole lap");
  EXPECT_EQ(box.lastPaint(), Paint::full);
  render(true, 3);
  EXPECT_EQ(box.lastPaint(), Paint::full) << "another scale";
  box.setParams(WaveDataList::zero(), 1024);
  expectSamePicture("no data");
  EXPECT_EQ(box.lastPaint(), Paint::direct);
}

// A box on whole device pixels has its inside filled plainly and only its
// edges scan converted; mirrored, the same box takes the general way. Both
// must give the same picture, mirrored.
TEST_F(WaveFormVisualizerTest, BoxOnWholePixelsLooksAsDrawnTheGeneralWay) {
  WaveDataList list = WaveDataList::seed();
  for (int i = 0; i < 150; ++i) list = list.next(sample(i));
  for (const qreal scale : {2.0, 3.0}) {
    // The cursor at the left corner, in the middle, and at the right corner.
    for (const int extra : {0, 40, 74, 75}) {
      WaveDataList shown = list;
      for (int i = 0; i < extra; ++i) shown = shown.next(sample(500 + i));
      const QSize size(qCeil(140 * scale), qCeil(40 * scale));
      const auto draw = [&](const QTransform& transform) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x3C, 0x46, 0x56));
        QPainter p(&image);
        p.setTransform(transform);
        WaveFormVisualizer::paintBox(p, box.size(), shown, 1024);
        return image;
      };
      const QImage plain = draw(QTransform::fromTranslate(2, 3) * QTransform::fromScale(scale, scale));
      const QImage mirrored = draw(QTransform::fromTranslate(2, 3) * QTransform::fromScale(scale, scale) *
                                   QTransform(-1, 0, 0, 1, size.width(), 0))
                                  .mirrored(true, false);
      EXPECT_LE(maxDifference(plain, mirrored), 6) << "scale " << scale << ", write index " << shown.writeIndex;
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace mix
