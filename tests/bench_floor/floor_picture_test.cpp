#include "bench/floor/floor_picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace floor_picture {
namespace {

constexpr int fullScale = 16383;
const QColor currentSweep(0x72, 0x9D, 0xF7);
const QColor previousSweep(0x5F, 0x5F, 0x5F);

// The program's window stands in as one flat colour.
QImage window() {
  QImage image(832, 382, QImage::Format_RGB32);
  image.fill(QColor(0x30, 0x40, 0x50));
  return image;
}

void take(Picture& picture, Sample s, int level = 0) { picture.take({s, s}, level, level); }

// What the window shows after the frame's repaint of `area`.
QImage shown(const Picture& picture, const QRegion& area) {
  QImage image(picture.size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QPainter p(&image);
  for (const QRect& r : area) picture.paint(p, r);
  return image;
}

// The window pixel in the middle of slot `slot` of channel 0's box, a
// quarter of the way down (inside a full-scale bar, outside a silent one).
QPoint slotPixel(int slot) {
  const QRect box = Picture::boxPixels(0);
  return {box.left() + static_cast<int>((slot + 0.5) * box.width() / WaveRing::slotCount), box.top() + box.height() / 4};
}

TEST(WaveRingTest, OnlyTheSlotsWrittenSinceTheLastFrameAreNewUntilASweepStartsAgain) {
  WaveRing ring;
  EXPECT_FALSE(ring.changed());
  ring.add({1, 1});
  EXPECT_TRUE(ring.changed());
  EXPECT_FALSE(ring.whole()) << "the first sweep goes on from the seed's";
  ring.framed();
  EXPECT_FALSE(ring.changed());
  ring.add({2, 2});
  ring.add({3, 3});
  EXPECT_EQ(ring.firstNew(), 1);
  EXPECT_EQ(ring.writeIndex(), 2);
  EXPECT_EQ(ring.shownIndex(), 0);
  ring.framed();
  for (int i = 3; i < WaveRing::slotCount; ++i) ring.add({i, i});
  EXPECT_FALSE(ring.whole());
  ring.add({0, 0});
  EXPECT_EQ(ring.writeIndex(), 0);
  EXPECT_TRUE(ring.whole()) << "back at slot 0 every other slot turns grey";
}

TEST(FloorPictureTest, AFrameRepaintsTheNewColumnsAndTheMeters) {
  Picture picture(window(), {fullScale, fullScale});
  picture.frame();
  EXPECT_TRUE(picture.frame().isEmpty()) << "nothing new, nothing repainted";

  take(picture, {fullScale, fullScale}, 100);
  const QRegion changed = picture.frame();
  const QRect box = Picture::boxPixels(0);
  const QRect inBox = (changed & box).boundingRect();
  // Slot 0 and the cursor after it, a unit more each side: some 9 pixels.
  EXPECT_LE(inBox.width(), 12);
  EXPECT_TRUE(inBox.contains(slotPixel(0)));
  EXPECT_FALSE((changed - QRegion(box) - QRegion(Picture::boxPixels(1))).isEmpty()) << "the meters' bars moved";

  take(picture, {0, 0}, 100);
  const QRegion second = picture.frame();
  const QRect next = (second & box).boundingRect();
  EXPECT_TRUE(next.contains(slotPixel(1)));
  EXPECT_FALSE(next.contains(slotPixel(3)));
  take(picture, {0, 0}, 100);
  const QRegion third = picture.frame();
  // The full-scale bar, clear of the cursor now, and the silent one after
  // it, clear of both its neighbours' edges (a slot is some 2.4 pixels).
  const QImage after = shown(picture, changed | second | third);
  EXPECT_EQ(after.pixelColor(slotPixel(0)), currentSweep);
  EXPECT_EQ(after.pixelColor(box.left() + 4, slotPixel(1).y()), QColor(Qt::black));
}

TEST(FloorPictureTest, ANewSweepRepaintsTheWholeBoxInThePreviousSweepsColour) {
  Picture picture(window(), {fullScale, fullScale});
  for (int i = 0; i < WaveRing::slotCount; ++i) take(picture, {fullScale, fullScale});
  picture.frame();
  take(picture, {0, 0});
  const QRegion changed = picture.frame();
  EXPECT_TRUE(changed.contains(Picture::boxPixels(0)));
  EXPECT_TRUE(changed.contains(Picture::boxPixels(1)));
  const QImage after = shown(picture, changed);
  EXPECT_EQ(after.pixelColor(slotPixel(5)), previousSweep);
  EXPECT_EQ(after.pixelColor(slotPixel(100)), previousSweep);
}

TEST(FloorPictureTest, TheColumnsOfAChangeCoverBothCursorsWithinTheBox) {
  struct Case {
    int before, now;
  };
  for (const Case c : {Case{-1, 0}, Case{10, 11}, Case{10, 18}, Case{110, 111}}) {
    const QRectF columns = Picture::changedColumns(c.before, c.now);
    const double step = 136.5 / WaveRing::slotCount;
    // The cursor stands at the right edge of the newest slot.
    EXPECT_LE(columns.left(), std::max(0.0, (c.before + 1) * step - 0.5)) << c.before << " to " << c.now;
    EXPECT_GE(columns.right(), std::min(136.5, (c.now + 1) * step + 0.5)) << c.before << " to " << c.now;
    EXPECT_GE(columns.left(), 0);
    EXPECT_LE(columns.right(), 136.5);
  }
}

}  // namespace
}  // namespace floor_picture
