// Rows of the mixer and blocks of the header, per model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_core/views/main/channel/channel.h"
#include "app_core/views/main/header.h"
#include "app_core/views/main/image_box.h"
#include "app_core/views/main/master/master.h"
#include "app_core/views/main/text_line.h"
#include "app_core/views/app_fonts.h"
#include "screen/screen_test.h"

namespace mix {
namespace {

// Maps through whatever parents lie between the item and the one given, whereas pos() is relative
// to the direct parent alone.
QRectF geometryOf(const QGraphicsItem* item, const QGraphicsItem* in) {
  return item->mapRectToItem(in, item->boundingRect());
}

struct LayoutCase {
  const char* name;
  Target target;
  // The bottom of the master section, which is 44 high: 127 + 44 = 171 for p614 and 231 + 44 = 275
  // for p615.
  qreal mixerHeight;
  // The tops lie 51 apart: strips 48 high with 3 between them. The number of entries is also the
  // number of strips expected.
  std::vector<qreal> channelTops;
  // Not a fixed step below the last strip: p614 leaves 127 - (70 + 48) = 9 above the section, p615
  // leaves 231 - (172 + 48) = 11.
  qreal masterTop;
  QString productName;
};

class MixerLayout : public test::ScreenTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(MixerLayout, RowsFromTopToBottom) {
  const LayoutCase& c = GetParam();
  attachDevice(c.target);
  show(c.target);
  Mixer& m = mixer();
  EXPECT_EQ(m.size(), QSizeF(413, c.mixerHeight));
  EXPECT_EQ(m.pos(), QPointF(3, 3));
  EXPECT_EQ(geometryOf(m.header(), &m), QRectF(0, 0, 413, 19));
  // Stops the test on a mismatch, since the loop indexes the strips by the expected count.
  ASSERT_EQ(m.channels().size(), c.channelTops.size());
  for (std::size_t i = 0; i < c.channelTops.size(); ++i) {
    EXPECT_EQ(m.channels()[i]->channel(), static_cast<int>(i));
    EXPECT_EQ(QRectF(m.channels()[i]->pos(), m.channels()[i]->size()), QRectF(0, c.channelTops[i], 413, 48)) << i;
  }
  EXPECT_EQ(QRectF(m.master()->pos(), m.master()->size()), QRectF(0, c.masterTop, 413, 44));
  EXPECT_EQ(m.header()->productName()->image(), c.productName);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, MixerLayout,
    ::testing::Values(LayoutCase{"Kr7", Target::p614, 171, {19, 70}, 127, "assets/images/product_name_p614.png"},
                      LayoutCase{"Kr9", Target::p615, 275, {19, 70, 121, 172}, 231,
                                 "assets/images/product_name_p615.png"}),
    [](const ::testing::TestParamInfo<LayoutCase>& instance) { return instance.param.name; });

class HeaderBlocks : public test::ScreenTest {};

TEST_F(HeaderBlocks, VersionAtTheRightOfTheProductNameAndTheLogoAtTheRight) {
  show();
  Header* header = mixer().header();
  TextLine* version = header->appVersion();
  EXPECT_EQ(version->text(), QStringLiteral("Version:1.0.0.3"));
  const QRectF text = QRectF(version->pos(), version->size());
  // The right edge is fixed and the width is that of the text, so a longer version grows to the
  // left and narrows the product name.
  EXPECT_NEAR(text.right(), 194 - 3, 1e-9);
  EXPECT_NEAR(text.bottom(), 19 - 2, 1e-9);
  EXPECT_NEAR(text.width(), appTextWidth(version->text(), 5.5), 1e-9);
  // The product name takes the width the text leaves, 10 high, centred.
  const QRectF name(header->productName()->pos(), header->productName()->size());
  EXPECT_EQ(name.left(), 0);
  EXPECT_NEAR(name.right(), text.left(), 1e-9);
  EXPECT_EQ(name.height(), 10);
  EXPECT_EQ(name.center().y(), 9.5);
  // The logo ends at 344 + 69 = 413, the header's right edge, and its centre at 5 + 4.5 = 9.5 is
  // level with the product name's.
  EXPECT_EQ(QRectF(header->logo()->pos(), header->logo()->size()), QRectF(344, 5, 69, 9));
}

TEST_F(HeaderBlocks, NoVersionWhenThePackageInformationFails) {
  // Set before show(), so that the first lookup already fails. The header is still built, with an
  // empty version text.
  facilities.servesPackageInfo = false;
  show();
  EXPECT_EQ(mixer().header()->appVersion()->text(), QString());
}

}  // namespace
}  // namespace mix
