#include "app_core/views/shared/float_text.h"

#include <gtest/gtest.h>

#include <QVariantAnimation>

namespace mix {
namespace {

TEST(FloatTextTest, LabelBoxIsPlacedFromTheChildsEdges) {
  FloatTextParams p;
  p.alignment = Qt::AlignCenter;
  p.right = 24.25;
  // The dial's control: 16.5 × 22; the label ends 7.75 left of it.
  EXPECT_EQ(FloatText::labelRect(QSizeF(16.5, 22), p, 20), QRectF(-32.75, 3, 25, 16));
  // Narrow texts still make a 16-wide label.
  EXPECT_EQ(FloatText::labelRect(QSizeF(16.5, 22), p, 4), QRectF(-23.75, 3, 16, 16));
  p.alignment = Qt::AlignBottom | Qt::AlignHCenter;
  p.top = -10;
  p.right = 9;
  p.bottom = 6;
  EXPECT_EQ(FloatText::labelRect(QSizeF(8, 37), p, 6), QRectF(-17, 15, 16, 16));
}

TEST(FloatTextTest, OpacityFadesLinearlyOverFiftyMilliseconds) {
  FloatText text;
  text.setChild(new ViewItem);
  text.setGeometry(QRectF(0, 0, 16.5, 22));
  FloatTextParams p;
  p.text = QStringLiteral("0.0");
  p.visible = true;
  text.setParams(p);
  auto* fade = text.findChild<QVariantAnimation*>();
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->duration(), 50);
  fade->setCurrentTime(25);
  EXPECT_NEAR(text.labelOpacity(), 0.5, 1e-9);
  fade->setCurrentTime(50);
  EXPECT_DOUBLE_EQ(text.labelOpacity(), 1.0);
  // A change of text alone does not fade.
  p.text = QStringLiteral("0.4");
  text.setParams(p);
  EXPECT_NE(fade->state(), QAbstractAnimation::Running);
  p.visible = false;
  text.setParams(p);
  fade->setCurrentTime(10);
  EXPECT_NEAR(text.labelOpacity(), 0.8, 1e-9);
  // Shown again half way: it fades back up from where it is.
  p.visible = true;
  text.setParams(p);
  fade->setCurrentTime(0);
  EXPECT_NEAR(text.labelOpacity(), 0.8, 1e-9);
}

TEST(FloatTextTest, ChildFollowsTheSize) {
  FloatText text;
  auto* child = new ViewItem;
  text.setChild(child);
  text.setGeometry(QRectF(5, 5, 8, 37));
  EXPECT_EQ(child->parentItem(), &text);
  EXPECT_EQ(child->pos(), QPointF(0, 0));
  EXPECT_EQ(child->size(), QSizeF(8, 37));
  EXPECT_FALSE(text.flags() & QGraphicsItem::ItemClipsChildrenToShape) << "the label floats over neighbours";
}

}  // namespace
}  // namespace mix
