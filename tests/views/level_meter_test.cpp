/*
 * Tests the level meter from its arithmetic up to its pixels. Clip latches and bar widths are
 * checked as plain values from tables; then a meter in a scene is checked for its row layout and
 * for the clicks that clear the latches; last it is rendered in several states and sampled. The
 * picture test asks the meter and MeterBar what should be lit, so it leans on the tables for those
 * answers being right. Latches outlive the report that lit them, so the order of reports and
 * clicks matters throughout.
 */
#include "app_core/views/main/master/level_meter.h"

#include <gtest/gtest.h>

#include <vector>

#include "app_core/views/main/master/meter_bar.h"
#include "app_core/views/main/master/peek_indicators.h"
#include "app_core/views/shared/asset_image.h"
#include "support/screen/view_harness.h"
#include "views/view_pictures.h"

namespace mix {
namespace {

using ::mix::test::views::colorNear;
using ::mix::test::views::pixelAt;

// ---- clip latches ------------------------------------------------------------

struct Report {
  // When set, the latches go dark whatever levels come with it.
  bool noData;
  LevelMeterData data;
  bool clearBefore = false;  // a click on a lit indicator first
};

struct LatchCase {
  // Becomes part of the test's name, where GoogleTest takes letters, digits and underscores, so no
  // spaces.
  const char* name;
  std::vector<Report> reports;
  std::vector<PeekIndicators> expected;  // after each report
};

class PeekIndicatorsTest : public ::testing::TestWithParam<LatchCase> {};

TEST_P(PeekIndicatorsTest, LatchAcrossReports) {
  const LatchCase& c = GetParam();
  // One object lives through all reports of a case; a fresh one per report would have nothing to
  // latch.
  PeekIndicators latches;
  std::vector<PeekIndicators> seen;
  for (const Report& r : c.reports) {
    // The click has to come before the report. After a clear, a report of {127, 40} lights the
    // left side again; clearing afterwards would leave it dark and hide that.
    if (r.clearBefore) latches.clear();
    latches.update(r.noData, r.data);
    seen.push_back(latches);
  }
  // Stops here on a mismatch, since the loop indexes both lists by the same i.
  ASSERT_EQ(seen.size(), c.expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].left, c.expected[i].left) << "report " << i;
    EXPECT_EQ(seen[i].right, c.expected[i].right) << "report " << i;
  }
}

// 127 is the lowest level that lights a latch here. In the first case the left side reads 100,
// 127, 50 and its latch goes off, on, on: the fall to 50 does not put it out.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeekIndicatorsTest,
    ::testing::Values(
        LatchCase{"LightsAtClipAndStaysLit",
                  {{false, {100, 0}}, {false, {127, 0}}, {false, {50, 0}}},
                  {{false, false}, {true, false}, {true, false}}},
        LatchCase{"SidesAreIndependent",
                  {{false, {0, 127}}, {false, {127, 3}}},
                  {{false, true}, {true, true}}},
        LatchCase{"ClearWhileBelowClipStaysClear",
                  {{false, {127, 127}}, {false, {50, 60}, true}},
                  {{true, true}, {false, false}}},
        LatchCase{"ClearWhileStillAtClipLightsAgain",
                  {{false, {127, 40}}, {false, {127, 40}, true}},
                  {{true, false}, {true, false}}},
        LatchCase{"NoDataClearsEvenAtClip",
                  {{false, {127, 127}}, {true, {127, 127}}, {false, {0, 0}}},
                  {{true, true}, {false, false}, {false, false}}},
        LatchCase{"AboveClipCountsAsClip", {{false, {200, 128}}}, {{true, true}}}),
    [](const ::testing::TestParamInfo<LatchCase>& instance) { return instance.param.name; });

// ---- bar and zones -----------------------------------------------------------

struct BarCase {
  // A raw level, which may lie outside the meter's range; the two widths are in the unit of the
  // width given to MeterBar::of.
  int level;
  double green;
  double amber;
};

class MeterBarTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(MeterBarTest, LitWidths) {
  const BarCase& c = GetParam();
  // Width 70 gives round numbers: the boundary lies at 70 * 5 / 7 = 50, which leaves 20 for amber.
  const MeterBar bar = MeterBar::of(70, c.level);
  EXPECT_DOUBLE_EQ(bar.zoneBoundary, 50);
  EXPECT_NEAR(bar.greenWidth, c.green, 1e-9) << "level " << c.level;
  EXPECT_NEAR(bar.amberWidth, c.amber, 1e-9) << "level " << c.level;
}

// Level 126 fills the bar, so one step is 70 / 126 wide. 63 gives 35; 90 gives 50, exactly the
// green zone; 108 gives 60, of which 10 spill into amber. 127 adds nothing to a full bar, and -4
// counts as 0.
INSTANTIATE_TEST_SUITE_P(Cases, MeterBarTest,
                         ::testing::Values(BarCase{0, 0, 0}, BarCase{63, 35, 0}, BarCase{90, 50, 0},
                                           BarCase{108, 50, 10}, BarCase{126, 50, 20}, BarCase{127, 50, 20},
                                           BarCase{-4, 0, 0}));

// ---- the meter in a view -----------------------------------------------------

class LevelMeterViewTest : public ::testing::Test {
protected:
  static constexpr qreal scale = 2;

  LevelMeterViewTest() {
    meter = new LevelMeter;
    harness.scene.addItem(meter);
    meter->setGeometry(QRectF(5, 4, 90, 32));
  }

  // In the meter's own coordinates, which harness.click takes too; a lookup in the scene needs
  // mapToScene first.
  QRectF row(LevelMeter::Side side) const { return meter->meterRowRect(side); }
  // The clip indicator's centre: 4 units from the row's right edge.
  QPointF indicator(LevelMeter::Side side) const { return QPointF(row(side).right() - 4, row(side).center().y()); }

  mix::test::ViewHarness harness{QSizeF(100, 40), scale};
  LevelMeter* meter = nullptr;
};

TEST_F(LevelMeterViewTest, RowsShareTheSpareHeightEvenly) {
  // (32 - 2 - 5.5 - 7.5 - 7.5) / 6 per half gap.
  const qreal g = 9.5 / 6;
  EXPECT_NEAR(meter->scaleRowRect().top(), g, 1e-9);
  // A row has half a gap above and below it, so two halves lie between neighbours. With g about
  // 1.58, the left row starts at 3 * 1.58 + 5.5 = 10.25.
  EXPECT_NEAR(row(LevelMeter::Side::left).top(), g + 5.5 + 2 * g, 1e-9);
  EXPECT_NEAR(row(LevelMeter::Side::right).top(), 5 * g + 5.5 + 7.5, 1e-9);
  EXPECT_NEAR(row(LevelMeter::Side::right).bottom(), 30 - g, 1e-9);
}

TEST_F(LevelMeterViewTest, ClickOnALitIndicatorClearsBoth) {
  meter->setParams(false, {127, 127});
  // Below clip, so the latches stay lit from the report before, but nothing lights them again once
  // the click has cleared them.
  meter->setParams(false, {50, 60});
  ASSERT_TRUE(meter->peekIndicators().left && meter->peekIndicators().right);
  harness.click(meter, indicator(LevelMeter::Side::left));
  EXPECT_FALSE(meter->peekIndicators().left);
  EXPECT_FALSE(meter->peekIndicators().right);
}

TEST_F(LevelMeterViewTest, ClickWhileTheReportIsStillAtClipLightsItAgain) {
  meter->setParams(false, {127, 10});
  harness.click(meter, indicator(LevelMeter::Side::left));
  // No new report came after the click: the meter goes by the last one it was given, where the
  // left side is at 127 and the right at 10.
  EXPECT_TRUE(meter->peekIndicators().left);
  EXPECT_FALSE(meter->peekIndicators().right);
}

TEST_F(LevelMeterViewTest, TheWholeEightUnitBoxTakesTheClick) {
  // Lights the right latch; the next report, at 20, keeps it from lighting again after the click.
  // That click lands 0.5 inside the row's right edge and, in a row 7.5 high, 0.75 above its
  // bottom.
  meter->setParams(false, {5, 127});
  meter->setParams(false, {5, 20});
  // 3.5 units right of the strip's centre, still inside the 8-wide box.
  harness.click(meter, indicator(LevelMeter::Side::right) + QPointF(3.5, 3));
  EXPECT_FALSE(meter->peekIndicators().right);
}

TEST_F(LevelMeterViewTest, AnUnlitIndicatorIsNoTarget) {
  // One below clip: the bar is full, yet the latch stays dark.
  meter->setParams(false, {126, 20});
  const QPointF p = meter->mapToScene(indicator(LevelMeter::Side::left));
  // A cursor is taken as the sign of a click target, so none of the items under the point may have
  // one.
  for (QGraphicsItem* item : harness.scene.items(p)) EXPECT_FALSE(item->hasCursor());
  harness.click(meter, indicator(LevelMeter::Side::left));
  // The click on the dark indicator must not have left anything behind that holds off the next
  // clip.
  meter->setParams(false, {127, 20});
  EXPECT_TRUE(meter->peekIndicators().left);
  // With the latch lit the same place is a click target.
  bool target = false;
  for (QGraphicsItem* item : harness.scene.items(p)) target = target || item->hasCursor();
  EXPECT_TRUE(target);
}

// ---- pictures --------------------------------------------------------------

struct MeterState {
  // Names both the test and its reference picture, as in level_meter_half.
  const char* name;
  bool noData;
  LevelMeterData data;
};

class LevelMeterPictureTest : public ::testing::TestWithParam<MeterState> {};

TEST_P(LevelMeterPictureTest, Looks) {
  constexpr qreal scale = 2;
  const MeterState& s = GetParam();
  mix::test::ViewHarness harness(QSizeF(100, 40), scale);
  auto* meter = new LevelMeter;
  harness.scene.addItem(meter);
  meter->setGeometry(QRectF(5, 4, 90, 32));
  meter->setParams(s.noData, s.data);
  const QImage image = mix::test::views::renderScene(harness.scene, QRectF(0, 0, 100, 40), scale, QColor(0x5F, 0x5F, 0x5F));
  EXPECT_TRUE(mix::test::views::matchesReference(image, QStringLiteral("level_meter_%1").arg(s.name)));

  for (const LevelMeter::Side side : {LevelMeter::Side::left, LevelMeter::Side::right}) {
    const QRectF row = meter->meterRowRect(side);
    const int level = side == LevelMeter::Side::left ? s.data.left : s.data.right;
    // Samples along the middle of the row, at an x in the meter's coordinates.
    auto at = [&](qreal x) { return pixelAt(image, meter->mapToScene(QPointF(x, row.center().y())), scale); };
    // The clip strip, 4 units from the row's right edge.
    const bool lit = side == LevelMeter::Side::left ? meter->peekIndicators().left : meter->peekIndicators().right;
    EXPECT_TRUE(colorNear(at(row.right() - 4), lit ? QColor(0xEB, 0x32, 0x23) : QColor(0x5D, 0x0E, 0x07)));
    // Bar: starts after the caption (1 + its width + 1), ends 2 before the strip.
    const QSizeF caption = AssetImage::naturalSize(side == LevelMeter::Side::left
                                                       ? QStringLiteral("assets/images/level_meter_l.png")
                                                       : QStringLiteral("assets/images/level_meter_r.png"));
    // The caption is drawn 5.5 high, so its width follows from the picture's proportions.
    const qreal barLeft = 1 + 5.5 * caption.width() / caption.height() + 1;
    const qreal barRight = row.right() - 3 - 2;
    const qreal width = barRight - barLeft;
    // The same 5 to 7 split that MeterBar uses, here measured from the bar's left end.
    const qreal boundary = barLeft + width * 5.0 / 7.0;
    const MeterBar bar = MeterBar::of(width, level);
    // The sample lies 0.5 into the bar, so more than 1 unit must be lit for it to be clear of the
    // edge. Amber is sampled 1 unit in and asks for more than 2 in the same way.
    const QColor green = bar.greenWidth > 1 ? QColor(0x76, 0xFA, 0x4E) : QColor(0x2C, 0x68, 0x1A);
    const QColor amber = bar.amberWidth > 2 ? QColor(0xF6, 0xCD, 0x48) : QColor(0x66, 0x54, 0x18);
    EXPECT_TRUE(colorNear(at(barLeft + 0.5), green)) << s.name;
    EXPECT_TRUE(colorNear(at(boundary + 1), amber)) << s.name;
    // The lit edge can be seen in green only when it falls inside that zone, with room for a
    // sample on both sides. Of the states below, that is "half": 63 of 90 lights 0.7 of the zone.
    if (bar.greenWidth > 2 && bar.greenWidth < bar.zoneBoundary - 1) {
      EXPECT_TRUE(colorNear(at(barLeft + bar.greenWidth - 0.5), QColor(0x76, 0xFA, 0x4E)));
      EXPECT_TRUE(colorNear(at(barLeft + bar.greenWidth + 0.5), QColor(0x2C, 0x68, 0x1A)));
    }
  }
}

// The last state sets a full bar with a dark strip, at 126, beside one with a lit strip, at 127.
// In "green_zone_full" the left side stops exactly at the boundary, so its amber must still be
// dark.
INSTANTIATE_TEST_SUITE_P(States, LevelMeterPictureTest,
                         ::testing::Values(MeterState{"no_data", true, {0, 0}}, MeterState{"half", false, {63, 63}},
                                           MeterState{"green_zone_full", false, {90, 108}},
                                           MeterState{"full_and_clipped", false, {126, 127}}),
                         [](const ::testing::TestParamInfo<MeterState>& instance) { return instance.param.name; });

}  // namespace
}  // namespace mix
