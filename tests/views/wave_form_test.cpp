/*
 * Tests the wave form display from its sample ring up to the finished picture. Samples enter a
 * WaveDataList, WaveFormGeometry turns queue positions into slots and bars, and the container
 * hands one value on to both the box and the channel meter. The first groups check those stages by
 * their numbers; the last renders a whole area in a scene, compares it with a reference picture
 * and probes single pixels. The probes take their positions from WaveFormGeometry, so the picture
 * tests rely on the geometry tests above them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app_core/constants/magnification_table.h"
#include "app_core/views/main/channel/magnification_slider.h"
#include "app_core/views/main/channel/visualizer_container.h"
#include "app_core/views/main/channel/wave_data_list.h"
#include "app_core/views/main/channel/wave_form_area.h"
#include "app_core/views/main/channel/wave_form_geometry.h"
#include "app_core/views/main/channel/wave_form_meter.h"
#include "app_core/views/main/channel/wave_form_visualizer.h"
#include "support/screen/view_harness.h"
#include "views/view_pictures.h"

namespace mix {
namespace {

using ::mix::test::views::colorNear;
using ::mix::test::views::pixelAt;
using visualizer::WaveData;

// The box's expected colours are written out here and not read from the drawing code, so a change
// of colour there makes the probes fail.
const QColor blue(0x72, 0x9D, 0xF7);
const QColor grey(0x5F, 0x5F, 0x5F);
const QColor white(0xFF, 0xFF, 0xFF);
const QColor black(0x00, 0x00, 0x00);

// A list after `count` samples of a test signal, as the pipeline builds it.
WaveDataList swept(int count, int amplitude = 8000) {
  // The peaks swing between a tenth of the amplitude and all of it, so no swept sample is silent;
  // the first one is 4400 up and 3300 down. The negative peak is three quarters of the positive
  // one, which makes swapped halves show.
  WaveDataList list = WaveDataList::seed();
  for (int i = 0; i < count; ++i) {
    const int peak = static_cast<int>(amplitude * (0.55 + 0.45 * std::sin(i * 0.21)));
    list = list.next({peak, peak * 3 / 4});
  }
  return list;
}

// ---- the ring ----------------------------------------------------------------

TEST(WaveDataListTest, SeedAndZero) {
  const WaveDataList seed = WaveDataList::seed();
  EXPECT_EQ(seed.size(), 112u);
  // Starting at -1 lets the first next() write slot 0.
  EXPECT_EQ(seed.writeIndex, -1);
  EXPECT_EQ(*seed.newest(), (WaveData{0, 0}));
  const WaveDataList zero = WaveDataList::zero();
  EXPECT_EQ(zero.size(), 0u);
  EXPECT_EQ(zero.writeIndex, 0);
  // With no samples newest() gives null, so callers have to check before they dereference it.
  EXPECT_EQ(zero.newest(), nullptr);
  const WaveDataList stepped = zero.next({5, 5});
  EXPECT_EQ(stepped.size(), 0u) << "the no-data value has nothing to step";
  EXPECT_EQ(stepped.writeIndex, 0);
}

// Sample i goes to slot (i - 1) % 112: sample 112 fills slot 111 and sample 113 starts again at
// slot 0.
TEST(WaveDataListTest, StepsInPlaceAndWrapsAfter112) {
  const WaveDataList seed = WaveDataList::seed();
  WaveDataList list = seed;
  std::vector<int> indices;
  for (int i = 1; i <= 113; ++i) {
    list = list.next({i, 1000 + i});
    if (i <= 2 || i >= 111) indices.push_back(list.writeIndex);
  }
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 110, 111, 0}));
  // Copies of a list share their queue, so stepping one changes the samples seen through older
  // copies too; only writeIndex belongs to each copy.
  EXPECT_EQ(list.samples.get(), seed.samples.get()) << "one queue, updated in place";
  ASSERT_EQ(list.size(), 112u);
  // Oldest first: samples 2..113.
  EXPECT_EQ((*list.samples)[0], (WaveData{2, 1002}));
  // Queue position 111 is the newest sample whatever the write index is, here 0.
  EXPECT_EQ((*list.samples)[111], (WaveData{113, 1113}));
  EXPECT_EQ(*list.newest(), (WaveData{113, 1113}));
}

TEST(WaveDataListTest, VisitWalksFromAPositionRoundPastTheNewest) {
  WaveQueue queue(4, WaveData{});
  for (int i = 1; i <= 6; ++i) {
    // The oldest is dropped before each add, which keeps the queue at its four entries.
    queue.removeFirst();
    queue.add({i, 0});
  }
  // Oldest first: 3, 4, 5, 6; the slots themselves have wrapped round.
  std::vector<int> seen;
  // Starts at position 2, the sample 5, and after the newest, 6, goes on with the oldest, 3.
  queue.visit(2, 4, [&](const WaveData& s) { seen.push_back(s.positivePeak); });
  EXPECT_EQ(seen, (std::vector<int>{5, 6, 3, 4}));
  seen.clear();
  // Position 5 of 4 counts as position 1, the sample 4.
  queue.visit(5, 2, [&](const WaveData& s) { seen.push_back(s.positivePeak); });
  EXPECT_EQ(seen, (std::vector<int>{4, 5})) << "positions past the end count round";
  WaveQueue empty(0, WaveData{});
  empty.visit(0, 3, [&](const WaveData&) { ADD_FAILURE() << "nothing to visit"; });
}

// ---- slots, colours, cursor ----------------------------------------------------

TEST(WaveFormGeometryTest, FirstSample) {
  const WaveDataList list = swept(1);
  // With 112 units for 112 slots a slot is one unit wide, so slot numbers and x positions agree.
  const WaveFormGeometry g(QSizeF(112, 37), 112, list.writeIndex, 16383);
  EXPECT_DOUBLE_EQ(g.step(), 1.0);
  // The newest (queue position 111) lands in slot 0 and is blue...
  const WaveBar newest = g.bar(111, *list.newest());
  EXPECT_EQ(newest.slot, 0);
  EXPECT_TRUE(newest.currentSweep);
  // ...the silent seed fills slots 1..111 in grey.
  for (int i = 0; i < 111; ++i) {
    const WaveBar bar = g.bar(i, (*list.samples)[static_cast<std::size_t>(i)]);
    // Queue position i lies in slot (writeIndex + 1 + i) % 112: with writeIndex 0, position 0
    // falls in slot 1 and position 110 in slot 111.
    EXPECT_EQ(bar.slot, i + 1);
    EXPECT_FALSE(bar.currentSweep);
    EXPECT_DOUBLE_EQ(bar.upper.height(), 0);
  }
  EXPECT_EQ(g.cursor(), QRectF(0.5, 0, 1, 37)) << "right edge of slot 0: step - 0.5";
}

TEST(WaveFormGeometryTest, The113thSampleOverwritesSlotZero) {
  const WaveDataList list = swept(113);
  ASSERT_EQ(list.writeIndex, 0);
  const WaveFormGeometry g(QSizeF(136.5, 37), 112, list.writeIndex, 16383);
  const WaveBar newest = g.bar(111, *list.newest());
  EXPECT_EQ(newest.slot, 0);
  EXPECT_TRUE(newest.currentSweep);
  const WaveBar oldest = g.bar(0, (*list.samples)[0]);
  EXPECT_EQ(oldest.slot, 1);
  EXPECT_FALSE(oldest.currentSweep);
  EXPECT_GT(oldest.upper.height(), 0) << "the previous sweep keeps its bars";
  // A slot is 136.5 / 112 = 1.21875 wide here, so the cursor starts at 0.71875.
  EXPECT_NEAR(g.cursor()->left(), 136.5 / 112 - 0.5, 1e-12);
}

TEST(WaveFormGeometryTest, BarsAreCutAtTheEdgeAndOverlapTheirNeighbour) {
  const WaveFormGeometry g(QSizeF(112, 40), 112, 50, 1024);
  // The positive peak lies far beyond the scale of 1024 and the negative one exactly on it; both
  // have to give a half of the full 20 units. The upper half is shifted down by 0.1 and the lower
  // one up by 0.1, so they overlap around the centre at 20.
  const WaveBar full = g.bar(0, {5000, 1024});
  EXPECT_NEAR(full.upper.top(), 0.1, 1e-9) << "cut 0.1 below the top edge";
  EXPECT_NEAR(full.upper.bottom(), 20.1, 1e-9);
  EXPECT_NEAR(full.lower.top(), 19.9, 1e-9);
  EXPECT_NEAR(full.lower.bottom(), 39.9, 1e-9);
  EXPECT_NEAR(full.centre.top(), 19.65, 1e-9);
  EXPECT_NEAR(full.centre.height(), 0.5, 1e-9);
  EXPECT_NEAR(full.upper.left(), 51, 1e-9) << "the oldest sits just right of the newest";
  // One unit for the slot and half a unit of overlap into the next one.
  EXPECT_NEAR(full.upper.width(), 1.5, 1e-9);
  // A scale of 0 gives 0 and doesn't divide.
  EXPECT_DOUBLE_EQ(WaveFormGeometry::share(16, 0), 0.0);
  EXPECT_DOUBLE_EQ(WaveFormGeometry::share(8, 16), 0.5);
}

TEST(WaveFormGeometryTest, ReachIsTheHeightOfTheThreeShapesTogether) {
  const WaveFormGeometry g(QSizeF(136.5, 37), 112, 20, 2048);
  // Silence, unequal peaks within the scale, and peaks beyond it on either side, so that each of
  // the three shapes gets to set the top or bottom in turn or is cut at the edge.
  for (const WaveData s : {WaveData{0, 0}, WaveData{1000, 30}, WaveData{5000, 2048}, WaveData{2, 9000}}) {
    const QRectF span = g.bar(3, s).span();
    const WaveReach reach = g.reach(s);
    EXPECT_DOUBLE_EQ(reach.top, span.top()) << s.positivePeak;
    EXPECT_DOUBLE_EQ(reach.bottom, span.bottom()) << s.negativePeak;
  }
}

TEST(WaveFormGeometryTest, EmptyStateHasOnlyTheCentreLine) {
  const WaveFormGeometry g(QSizeF(136.5, 37), 0, 0, 16383);
  // Without slots there is no position for a cursor, so callers have to test the optional before
  // they use it.
  EXPECT_FALSE(g.cursor().has_value());
  EXPECT_EQ(g.emptyLine(), QLineF(0, 18.5, 136.5, 18.5));
}

// ---- channel meter -------------------------------------------------------------

TEST(WaveFormMeterTest, CalcProportion) {
  EXPECT_DOUBLE_EQ(WaveFormMeter::calcProportion(5, 10, 10), 0.0) << "empty range";
  EXPECT_DOUBLE_EQ(WaveFormMeter::calcProportion(5, 20, 10), 0.0) << "reversed range";
  EXPECT_DOUBLE_EQ(WaveFormMeter::calcProportion(15, 10, 20), 0.5);
  // Values outside the range are held to 0 and 1.
  EXPECT_DOUBLE_EQ(WaveFormMeter::calcProportion(-1, 0, 20), 0.0);
  EXPECT_DOUBLE_EQ(WaveFormMeter::calcProportion(99, 0, 20), 1.0);
}

// The expected fill is given in two shares, because the meter maps peaks up to the row's scale
// onto the inner part and peaks from there to the next scale onto the outer band.
struct ProportionCase {
  const char* name;
  int row;
  int peak;
  double innerShare;     // of the inner (1 - b) part
  double headroomShare;  // of the outer band b
};

class ChannelMeterProportionTest : public ::testing::TestWithParam<ProportionCase> {};

TEST_P(ChannelMeterProportionTest, OnA45HighMeter) {
  const ProportionCase& c = GetParam();
  // Half of the 45 high meter is 22.5, of which the headroom takes 4.
  const double b = 4 / 22.5;
  const int scale = magnificationRow(c.row).scaleValue;
  // The band ends at the scale of the row before. Row 0 asks for row -1 here, and its expected
  // headroom share of 0 goes with a band that has no range above 16383.
  const int next = magnificationRow(c.row - 1).scaleValue;
  // Row 1 with a peak of 13984 is halfway from 11585 to 16383: the inner part is full at 0.822 and
  // half the band adds 0.089, about 0.911 in all.
  EXPECT_NEAR(WaveFormMeter::calcTotalProportion(c.peak, scale, next, b), c.innerShare * (1 - b) + c.headroomShare * b,
              1e-12);
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChannelMeterProportionTest,
    ::testing::Values(ProportionCase{"Row0FullScaleLeavesTheBandDark", 0, 16383, 1, 0},
                      ProportionCase{"Row0HalfScale", 0, 8192, 8192.0 / 16383, 0},
                      ProportionCase{"Row1AtScaleFillsTheInnerPart", 1, 11585, 1, 0},
                      ProportionCase{"Row1HalfwayIntoTheBand", 1, (11585 + 16383) / 2, 1, 0.5},
                      ProportionCase{"Row1FullScaleFillsTheHalf", 1, 16383, 1, 1},
                      ProportionCase{"Row7AtScale", 7, 1448, 1, 0},
                      ProportionCase{"Row7TopOfTheBand", 7, 2048, 1, 1},
                      ProportionCase{"Row7BeyondTheBand", 7, 9000, 1, 1}, ProportionCase{"Silence", 7, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ProportionCase>& instance) { return instance.param.name; });

TEST(WaveFormMeterTest, Row0FullScaleBarIs18AndAHalfLong) {
  const WaveFormMeter::Bars bars = WaveFormMeter::bars(QSizeF(3, 45), {16383, 0, 16383, 16383, 4});
  // Half the height, 22.5, less the headroom of 4. The bar ends 0.1 below the centre line and is
  // half a unit wider than the meter.
  EXPECT_NEAR(bars.upper.height(), 18.5, 1e-9);
  EXPECT_NEAR(bars.upper.bottom(), 22.6, 1e-9);
  EXPECT_DOUBLE_EQ(bars.lower.height(), 0);
  EXPECT_DOUBLE_EQ(bars.upper.width(), 3.5);
}

// ---- the container -------------------------------------------------------------

TEST(VisualizerContainerTest, RebuildsTheMeterAndTheBoxFromOneValue) {
  struct Case {
    int magnification;
    int scale;
    int nextScale;
  };
  // Magnification 7 takes its next scale from the row before it. Values outside the table are
  // accepted too: -3 gives the same scales as 0, and 25 gives 16 for both.
  for (const Case c : {Case{7, 1448, 2048}, Case{0, 16383, 16383}, Case{25, 16, 16}, Case{-3, 16383, 16383}}) {
    VisualizerContainer container(0);
    container.setGeometry(QRectF(0, 0, 141, 45));
    const WaveDataList list = swept(5);
    container.setData(WaveFormVisualizerData{list, c.magnification});
    const WaveFormMeterParams& meter = container.meter()->params();
    EXPECT_EQ(meter.scale, c.scale) << "magnification " << c.magnification;
    EXPECT_EQ(meter.nextScale, c.nextScale) << "magnification " << c.magnification;
    EXPECT_EQ(meter.headroom, 4);
    EXPECT_EQ(meter.positivePeak, list.newest()->positivePeak);
    EXPECT_EQ(meter.negativePeak, list.newest()->negativePeak);
    EXPECT_EQ(container.visualizer()->scale(), c.scale);
    // Five samples from the start of -1 leave the write index at 4.
    EXPECT_EQ(container.visualizer()->list().writeIndex, 4);
  }
}

TEST(VisualizerContainerTest, NoDataShowsTheEmptyStateAtRowZero) {
  VisualizerContainer container(1);
  container.setGeometry(QRectF(0, 0, 141, 45));
  // Data at another magnification goes in first, so the checks below show that both the samples
  // and the scale of row 9 are dropped.
  container.setData(WaveFormVisualizerData{swept(3), 9});
  container.setData(std::nullopt);
  EXPECT_EQ(container.visualizer()->list().size(), 0u);
  EXPECT_EQ(container.visualizer()->scale(), 16383);
  EXPECT_EQ(container.meter()->params().positivePeak, 0);
  // The box is inset 4 above and below, beside the 3-wide meter and a 1.5 gap.
  EXPECT_EQ(container.meter()->pos(), QPointF(0, 0));
  EXPECT_EQ(container.meter()->size(), QSizeF(3, 45));
  EXPECT_EQ(container.visualizer()->pos(), QPointF(4.5, 4));
  // What is left of 141 by 45 after 4.5 on the left and 4 above and below.
  EXPECT_EQ(container.visualizer()->size(), QSizeF(136.5, 37));
}

TEST(WaveFormAreaTest, SliderColumnAndContainer) {
  WaveFormArea area(2);
  area.setGeometry(QRectF(0, 0, 155, 45));
  EXPECT_EQ(area.magnificationSlider()->pos(), QPointF(3, 4));
  EXPECT_EQ(area.magnificationSlider()->size(), QSizeF(8, 37));
  // The slider ends at 3 + 8 = 11 and a gap of 3 follows; the container takes the remaining 155 -
  // 14 = 141.
  EXPECT_EQ(area.visualizerContainer()->pos(), QPointF(14, 0));
  EXPECT_EQ(area.visualizerContainer()->size(), QSizeF(141, 45));
  EXPECT_EQ(area.visualizerContainer()->channel(), 2);
}

// ---- pictures --------------------------------------------------------------

struct WavePicture {
  // Serves both as the test's suffix and as the end of the reference picture's name, so renaming a
  // state needs its reference renamed as well.
  const char* name;
  std::optional<int> samples;  // none: no data
  int magnification;
};

class WaveFormPictureTest : public ::testing::TestWithParam<WavePicture> {};

TEST_P(WaveFormPictureTest, Looks) {
  constexpr qreal scale = 2;
  const WavePicture& p = GetParam();
  mix::test::ViewHarness harness(QSizeF(163, 45), scale);
  auto* area = new WaveFormArea(0);
  // The scene owns the area from here on and deletes it, so the test must not.
  harness.scene.addItem(area);
  area->setGeometry(QRectF(4, 0, 155, 45));
  area->magnificationSlider()->setParams({p.magnification, {}});
  WaveDataList list = WaveDataList::zero();
  if (p.samples) list = swept(*p.samples);
  // Without samples setData isn't called at all, so that picture shows the area as it is after
  // construction.
  if (p.samples) area->visualizerContainer()->setData(WaveFormVisualizerData{list, p.magnification});
  const QImage image = mix::test::views::renderScene(harness.scene, QRectF(0, 0, 163, 45), scale, QColor(0x3C, 0x46, 0x56));
  // A mismatch doesn't end the test: the probes below still run and help to tell which part
  // differs.
  EXPECT_TRUE(mix::test::views::matchesReference(image, QStringLiteral("wave_form_%1").arg(p.name)));

  WaveFormVisualizer* box = area->visualizerContainer()->visualizer();
  // Takes a point in the box's own coordinates. The rendered source starts at the scene's origin,
  // so scene positions serve as image positions once scaled.
  auto at = [&](QPointF pt) { return pixelAt(image, box->mapToScene(pt), scale); };
  const QSizeF size = box->size();
  const double cy = size.height() / 2;
  if (!p.samples) {
    // Only the grey line through the middle; black above and below, no cursor.
    // A half-unit line: at scale 2 it half covers the two pixel rows at cy.
    EXPECT_TRUE(colorNear(at({size.width() / 2, cy - 0.25}), QColor(0x30, 0x30, 0x30), 10));
    EXPECT_TRUE(colorNear(at({size.width() / 2, cy + 0.25}), QColor(0x30, 0x30, 0x30), 10));
    EXPECT_TRUE(colorNear(at({size.width() / 2, cy - 3}), black));
    EXPECT_TRUE(colorNear(at({0.75, 6}), black));
    return;
  }
  // Has to be built from the size, write index and scale the box draws with, or the probes would
  // land beside the bars.
  const WaveFormGeometry g(size, 112, list.writeIndex, magnificationRow(p.magnification).scaleValue);
  for (int i = 0; i < 112; ++i) {
    const WaveBar bar = g.bar(i, (*list.samples)[static_cast<std::size_t>(i)]);
    // Under and just right of the cursor the colours mix.
    if (bar.slot == list.writeIndex || bar.slot == list.writeIndex + 1) continue;
    // A pixel wholly inside the bar's own column.
    const double x = bar.upper.left() + g.step() * 0.6;
    const QColor expected = bar.currentSweep ? blue : grey;
    // A bar this high covers the pixel row from 1 to 0.5 units above the centre completely, so its
    // colour can be compared directly; lower bars get the weaker checks.
    if (bar.upper.height() > 1.5) {
      EXPECT_TRUE(colorNear(at({x, cy - 0.8}), expected, 12)) << "slot " << bar.slot;
    } else {
      // Silence: only the half-unit centre strip, which covers no pixel
      // wholly at this scale; it must still show, in its colour.
      const QColor c = at({x, cy - 0.2});
      EXPECT_GT(c.value(), 0x20) << "slot " << bar.slot;
      if (bar.currentSweep) {
        // The strip is mixed with the black behind it, so only the tint can be checked: clearly
        // more blue than red for the current sweep, nearly equal for grey.
        EXPECT_GT(c.blue(), c.red() + 20) << "slot " << bar.slot;
      } else {
        EXPECT_LE(std::abs(c.blue() - c.red()), 4) << "slot " << bar.slot;
      }
    }
    // A pixel is half a unit high, so the one 0.75 below the bar's top starts at least 0.25 inside
    // it. The first and last slots are left out because they touch the box's sides.
    if (bar.upper.height() > 2 && bar.slot > 0 && bar.slot < 111) {
      EXPECT_TRUE(colorNear(at({x, bar.upper.top() + 0.75}), expected, 12)) << "slot " << bar.slot;
    }
  }
  // There are 112 slots in the states that get this far, so the cursor has a value.
  const QRectF cursor = *g.cursor();
  EXPECT_TRUE(colorNear(at({cursor.center().x(), 2}), white, 12));
  // The channel meter shows the newest sample in blue from the centre out.
  WaveFormMeter* meter = area->visualizerContainer()->meter();
  // The probe at 20 needs a bar that reaches at least half a unit past it. The first sample, 4400
  // of 16383, is about 5 units long and ends near 17.6, so it is lit.
  const bool lit = WaveFormMeter::bars(meter->size(), meter->params()).upper.top() < 19.5;
  EXPECT_TRUE(colorNear(pixelAt(image, meter->mapToScene(QPointF(1.5, 20)), scale), lit ? WaveFormMeter::barColor : black));
  // Close to the top edge only a nearly full half reaches the probe. At magnification 0 even full
  // scale stops at 22.6 - 18.5 = 4.1, which leaves it black.
  EXPECT_TRUE(colorNear(pixelAt(image, meter->mapToScene(QPointF(1.5, 0.75)), scale),
                        WaveFormMeter::bars(meter->size(), meter->params()).upper.top() < 0.5 ? WaveFormMeter::barColor : black));
}

// 60 samples leave the slots after 59 silent; 153 end at slot 40, with bars of the previous sweep
// still standing in slots 41 to 111. The last state shows the same samples at another
// magnification.
INSTANTIATE_TEST_SUITE_P(States, WaveFormPictureTest,
                         ::testing::Values(WavePicture{"no_data", std::nullopt, 0},
                                           WavePicture{"first_sample", 1, 0},
                                           WavePicture{"half_sweep", 60, 0},
                                           WavePicture{"second_sweep", 113 + 40, 0},
                                           WavePicture{"second_sweep_magnified", 113 + 40, 2}),
                         [](const ::testing::TestParamInfo<WavePicture>& instance) { return instance.param.name; });

}  // namespace
}  // namespace mix
