/*
 * Checks how planWaveFormPaint chooses between reusing a kept picture, redrawing some of its
 * columns, redrawing all of it and painting directly. One fixed state serves as the base; small
 * helpers copy it and step or alter the copy, and a table pairs a kept and a new state with the
 * expected step and cleared columns. The later tests cover the size of the image and how a state
 * is taken from a painter's transform and a sample list. Nothing is painted here: states go in,
 * plans come out, and both are compared as plain values.
 */
#include "app_core/views/main/channel/wave_form_cache_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace mix {
namespace {

using Step = WaveFormCachePlan::Step;

// Two rings, told apart by identity only.
const WaveQueue ring(112, {});
const WaveQueue otherRing(112, {});

// A box one unit a slot wide, at scale 2 and half a device pixel right of a
// whole one: slot k covers image columns 2k + 0.5 to 2k + 2.5, so the
// columns redrawn are widened to whole pixels on both sides. The image is
// 224.5 pixels wide, 225 whole.
WaveFormCacheState drawn() {
  WaveFormCacheState s;
  s.toImage = QTransform::fromScale(2, 2) * QTransform::fromTranslate(0.5, 0);
  s.size = QSizeF(112, 37);
  s.valueScale = 2048;
  s.queue = &ring;
  // A partial redraw needs additions and writeIndex to advance by the same number of samples, so
  // both start from known values that a table row can move together or apart.
  s.additions = 200;
  s.writeIndex = 40;
  s.sampleCount = 112;
  return s;
}

// The kept picture's state stepped on by `added` samples.
WaveFormCacheState after(int added) {
  WaveFormCacheState s = drawn();
  s.additions += static_cast<std::uint64_t>(added);
  // Wraps as the write position does: 112 samples added to index 40 give 40 again, and only
  // additions, now 312, shows that the slots hold new samples.
  s.writeIndex = (s.writeIndex + added) % s.sampleCount;
  return s;
}

WaveFormCacheState with(std::function<void(WaveFormCacheState&)> change) {
  WaveFormCacheState s = drawn();
  change(s);
  return s;
}

struct Case {
  const char* what;
  // Empty stands for no picture kept yet and reaches the planner as a null pointer.
  std::optional<WaveFormCacheState> kept;
  WaveFormCacheState now;
  Step step;
  // The image columns cleared and drawn again, from and to (exclusive).
  int from = 0;
  // Rows that expect reused or direct leave both bounds at 0, as the loop doesn't check columns
  // for them.
  int to = 0;
};

TEST(WaveFormCachePlanTest, ReusesRedrawsColumnsOrRedrawsAll) {
  // Both states come from the same starting index, so they differ only by the samples added: 110
  // and 1 end at slot 111, 111 and 1 at slot 0, 108 and 6 at slot 2.
  const auto wrapsFrom = [](int writeIndex, int added) {
    WaveFormCacheState kept = drawn();
    kept.writeIndex = writeIndex;
    WaveFormCacheState now = kept;
    now.additions += static_cast<std::uint64_t>(added);
    now.writeIndex = (writeIndex + added) % 112;
    return std::pair{kept, now};
  };
  const auto [lastSlotKept, lastSlotNow] = wrapsFrom(110, 1);
  const auto [wrapKept, wrapNow] = wrapsFrom(111, 1);
  const auto [pastEndKept, pastEndNow] = wrapsFrom(108, 6);
  const std::vector<Case> cases = {
      {"first paint", std::nullopt, drawn(), Step::full, 0, 225},
      {"no change", drawn(), drawn(), Step::reused},
      // Slot 41 from 82.5 to 84.5, and its overlap of half a unit to 85.5.
      {"one new sample", drawn(), after(1), Step::partial, 82, 86},
      {"several samples at once", drawn(), after(3), Step::partial, 82, 90},
      // The overlap of the last slot lies past the image's right edge.
      {"the last slot", lastSlotKept, lastSlotNow, Step::partial, 222, 225},
      {"wrap-around at slot 112", wrapKept, wrapNow, Step::full, 0, 225},
      {"samples past the right end", pastEndKept, pastEndNow, Step::full, 0, 225},
      {"a whole lap: the same slot, every sample new", drawn(), after(112), Step::full, 0, 225},
      {"more added than the slots moved", drawn(), with([](auto& s) { s.additions += 2; s.writeIndex += 1; }),
       Step::full, 0, 225},
      {"a new ring", drawn(), with([](auto& s) { s.queue = &otherRing; }), Step::full, 0, 225},
      {"a new magnification", drawn(), with([](auto& s) { s.valueScale = 1024; }), Step::full, 0, 225},
      {"a new magnification and a new sample", drawn(),
       with([](auto& s) { s.valueScale = 1024; s.additions += 1; s.writeIndex += 1; }), Step::full, 0, 225},
      {"resized", drawn(), with([](auto& s) { s.size = QSizeF(120, 37); }), Step::full, 0, 241},
      {"another device scale", drawn(),
       with([](auto& s) { s.toImage = QTransform::fromScale(3, 3) * QTransform::fromTranslate(0.5, 0); }),
       Step::full, 0, 337},
      {"moved by part of a pixel", drawn(),
       with([](auto& s) { s.toImage = QTransform::fromScale(2, 2) * QTransform::fromTranslate(0.25, 0); }),
       Step::full, 0, 225},
      {"another number of slots", drawn(), with([](auto& s) { s.sampleCount = 56; }), Step::full, 0, 225},
      {"no samples", drawn(), with([](auto& s) { s.sampleCount = 0; }), Step::direct},
      {"turned or mirrored", drawn(), with([](auto& s) { s.upright = false; }), Step::direct},
      {"no size", drawn(), with([](auto& s) { s.size = QSizeF(0, 37); }), Step::direct},
  };
  for (const Case& c : cases) {
    const WaveFormCachePlan plan = planWaveFormPaint(c.kept ? &*c.kept : nullptr, c.now);
    EXPECT_EQ(plan.step, c.step) << c.what;
    // The other two steps clear nothing in a kept image, so their plan has no columns to compare.
    if (c.step != Step::full && c.step != Step::partial) continue;
    EXPECT_EQ(plan.cleared.left(), c.from) << c.what;
    // QRect::right() is the last column inside the rectangle, one less than the exclusive end
    // given in the table.
    EXPECT_EQ(plan.cleared.right() + 1, c.to) << c.what;
    EXPECT_EQ(plan.cleared.top(), 0) << c.what;
    EXPECT_EQ(plan.cleared.height(), plan.imageSize.height()) << c.what;
    // What is drawn reaches the cleared columns' edges and no further (a
    // full redraw goes past the box on both sides).
    if (c.step == Step::partial) {
      // plan.left is in box units and has to be mapped first: for one new sample, column 82 lies
      // at (82 - 0.5) / 2 = 40.75.
      EXPECT_DOUBLE_EQ(c.now.toImage.map(QPointF(plan.left, 0)).x(), c.from) << c.what;
      EXPECT_GE(c.now.toImage.map(QPointF(plan.right, 0)).x(), c.to) << c.what;
    } else {
      EXPECT_LT(plan.left, 0) << c.what;
      EXPECT_GT(plan.right, c.now.size.width()) << c.what;
    }
  }
}

TEST(WaveFormCachePlanTest, ImageCoversTheBoxFromAWholePixel) {
  const WaveFormCacheState s = drawn();
  const WaveFormCachePlan plan = planWaveFormPaint(nullptr, s);
  // 0.5 + 2 * 112 and 2 * 37, rounded up.
  EXPECT_EQ(plan.imageSize, QSize(225, 74));
  // Without a kept picture the cleared part has to be the whole image, or columns would show
  // whatever the new image held.
  EXPECT_EQ(plan.cleared, QRect(QPoint(0, 0), plan.imageSize));
}

TEST(WaveFormCachePlanTest, StateOfAPainterKeepsOnlyItsFractionOfAPixel) {
  WaveDataList list = WaveDataList::seed().next({100, 200});
  // Qt applies the left factor first, so the shift is in device pixels and isn't scaled: 10.5
  // splits into pixel 10 and the fraction 0.5, 20.25 into 20 and 0.25.
  const QTransform here = QTransform::fromScale(2, 2) * QTransform::fromTranslate(10.5, 20.25);
  // Moved by 3 and -2 whole pixels, which leaves the fractions 0.5 and 0.25 as they were.
  const QTransform movedByWholePixels = QTransform::fromScale(2, 2) * QTransform::fromTranslate(13.5, 18.25);
  const WaveFormCacheState a = WaveFormCacheState::of(here, QSizeF(136.5, 37), list, 2048);
  const WaveFormCacheState b = WaveFormCacheState::of(movedByWholePixels, QSizeF(136.5, 37), list, 2048);
  EXPECT_EQ(a, b) << "the kept picture serves wherever the box lies on whole pixels";
  EXPECT_EQ(planWaveFormPaint(&a, b).step, Step::reused);
  EXPECT_EQ(a.toImage.map(QPointF(0, 0)), QPointF(0.5, 0.25));
  EXPECT_EQ(WaveFormCacheState::imageOrigin(here), QPointF(10, 20));
  EXPECT_EQ(WaveFormCacheState::imageOrigin(movedByWholePixels), QPointF(13, 18));
  EXPECT_TRUE(a.upright);
  // The queue is updated in place, so its address alone can't show that samples were added;
  // additions has to be compared with it.
  EXPECT_EQ(a.queue, list.samples.get());
  EXPECT_EQ(a.additions, list.samples->additions());
  EXPECT_EQ(a.writeIndex, list.writeIndex);
  EXPECT_EQ(a.sampleCount, 112);

  // A negative scale on one axis is enough to lose upright, and so is the quarter turn below.
  const QTransform mirrored = QTransform::fromScale(-2, 2) * QTransform::fromTranslate(300, 0);
  EXPECT_FALSE(WaveFormCacheState::of(mirrored, QSizeF(136.5, 37), list, 2048).upright);
  const QTransform turned = QTransform().rotate(90) * QTransform::fromScale(2, 2);
  EXPECT_FALSE(WaveFormCacheState::of(turned, QSizeF(136.5, 37), list, 2048).upright);

  // A list without samples is painted directly even when a kept picture is at hand.
  const WaveFormCacheState none = WaveFormCacheState::of(here, QSizeF(136.5, 37), WaveDataList::zero(), 2048);
  EXPECT_EQ(none.sampleCount, 0);
  EXPECT_EQ(planWaveFormPaint(&a, none).step, Step::direct);
}

}  // namespace
}  // namespace mix
