#include "app_core/views/main/master/level_meter.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "app_core/views/main/master/meter_bar.h"
#include "app_core/views/shared/asset_image.h"
#include "app_core/views/shared/box_fill.h"

namespace mix {

namespace {

constexpr qreal clipStripWidth = 2;
constexpr qreal clipTargetWidth = 8;
constexpr qreal rightMargin = 3;
constexpr qreal labelMargin = 1;

const std::array<const char*, 7> scaleCaptions{
    "assets/images/level_meter_-48.png", "assets/images/level_meter_-30.png", "assets/images/level_meter_-24.png",
    "assets/images/level_meter_-18.png", "assets/images/level_meter_-12.png", "assets/images/level_meter_-6.png",
    "assets/images/level_meter_0.png",
};
// What each caption says, in the same order.
constexpr std::array<int, 7> scaleMarks{-48, -30, -24, -18, -12, -6, 0};

// Where the scale row puts its captions: a cell each across the row, left
// and right margins, the whole row drawn shifted right.
constexpr qreal scaleLeft = 5, scaleRight = 1, scaleShift = 4;
qreal scaleCell(qreal width) { return (width - scaleLeft - scaleRight) / static_cast<qreal>(scaleCaptions.size()); }

void paintMeterBackground(QPainter& p, const QRectF& bar) {
  const qreal b = bar.width() * MeterBar::greenShare;
  p.fillRect(QRectF(bar.left(), bar.top(), b, bar.height()), QColor(0x2C, 0x68, 0x1A));
  p.fillRect(QRectF(bar.left() + b, bar.top(), bar.width() - b, bar.height()), QColor(0x66, 0x54, 0x18));
}

void paintMeterForeground(QPainter& p, const QRectF& bar, int level) {
  const MeterBar lit = MeterBar::of(bar.width(), level);
  if (lit.greenWidth > 0)
    p.fillRect(QRectF(bar.left(), bar.top(), lit.greenWidth, bar.height()), QColor(0x76, 0xFA, 0x4E));
  if (lit.amberWidth > 0)
    p.fillRect(QRectF(bar.left() + lit.zoneBoundary, bar.top(), lit.amberWidth, bar.height()),
               QColor(0xF6, 0xCD, 0x48));
}

// The row of dB captions, evenly spaced although their steps are not.
class Scale : public ViewItem {
public:
  explicit Scale(QGraphicsItem* parent) : ViewItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    for (const char* caption : scaleCaptions) AssetImage::prefetch(QString::fromLatin1(caption));
  }

  // The captions are painted 4 units right of the laid-out row.
  QRectF boundingRect() const override { return rect().adjusted(0, 0, 4, 0); }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    const qreal cell = scaleCell(size().width());
    painter->save();
    painter->translate(scaleShift, 0);
    for (std::size_t i = 0; i < scaleCaptions.size(); ++i) {
      const QRectF box(scaleLeft + cell * static_cast<qreal>(i), 0, cell, size().height());
      AssetImage::drawFitted(*painter, QString::fromLatin1(scaleCaptions[i]), box);
    }
    painter->restore();
  }
};

// The click target of a lit clip indicator, with the bright strip.
class PeekIndicator : public ViewItem {
public:
  explicit PeekIndicator(QGraphicsItem* parent) : ViewItem(parent) {
    setLive(true);
    setCursor(Qt::PointingHandCursor);
    setAcceptedMouseButtons(Qt::LeftButton);
  }

  std::function<void()> onTap;

  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    if (drawingStillPicture()) return;
    const QRectF strip((size().width() - clipStripWidth) / 2, 0, clipStripWidth, size().height());
    painter->fillRect(strip, LevelMeter::litClipColor);
  }

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* e) override { e->setAccepted(e->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !rect().contains(e->pos())) return;
    if (auto callback = onTap) callback();
  }
};

// One bar row: caption, bar, dark clip strip, and the lit indicator on top.
class Meter : public ViewItem {
public:
  Meter(QGraphicsItem* parent, QString labelImage, std::function<void()> onPeekIndicatorTap)
      : ViewItem(parent), labelImage_(std::move(labelImage)) {
    AssetImage::prefetch(labelImage_);
    setAcceptedMouseButtons(Qt::NoButton);
    setLive(true);
    indicator_ = new PeekIndicator(this);
    indicator_->onTap = std::move(onPeekIndicatorTap);
    indicator_->setVisible(false);
  }

  void setParams(int level, bool peekIndicator) {
    // The lit indicator is an item of its own and repaints itself; marked
    // here too, as part of this live row, when it comes or goes.
    if (indicator_->isVisible() != peekIndicator) {
      indicator_->setVisible(peekIndicator);
      markChanged(indicator_->mapRectToParent(indicator_->boundingRect()));
    }
    if (level == level_) return;
    const QRectF bar = barRect(labelRect());
    const qreal was = litExtent(bar.width(), level_), is = litExtent(bar.width(), level);
    level_ = level;
    // Only the stretch of the bar between the two ends looks different; a
    // unit on either side takes the edge pixels with it.
    markChanged(QRectF(bar.left() + std::min(was, is) - 1, 0, std::abs(is - was) + 2, size().height()) & rect());
  }

  // The caption and the unlit bar are the same whatever the level: they are
  // part of the window's kept picture, and a frame over that picture draws
  // only the lit part and the clip strip after it.
  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    const bool unlit = !paintingOverStillPicture(), lit = !drawingStillPicture();
    paintExposed(*painter, boundingRect(), [&] {
      const qreal h = size().height();
      const QRectF labelBox = labelRect();
      const QRectF bar = barRect(labelBox);
      if (unlit) {
        AssetImage::draw(*painter, labelImage_, labelBox);
        paintMeterBackground(*painter, bar);
      }
      if (!lit) return;
      paintMeterForeground(*painter, bar, level_);
      painter->fillRect(QRectF(stripLeft(), 0, clipStripWidth, h), LevelMeter::darkClipColor);
    });
  }

  // Where the lit part of the bar ends for `level`, in this row's
  // coordinates.
  qreal litEnd(int level) const {
    const QRectF bar = barRect(labelRect());
    return bar.left() + litExtent(bar.width(), level);
  }

protected:
  void resized() override {
    indicator_->setGeometry(QRectF(size().width() - clipTargetWidth, 0, clipTargetWidth, size().height()));
  }

private:
  QRectF labelRect() const {
    return AssetImage::fitted(labelImage_,
                              QRectF(labelMargin, labelMargin, size().width() - rightMargin, size().height() - 2 * labelMargin),
                              Qt::AlignLeft | Qt::AlignVCenter);
  }
  qreal stripLeft() const { return size().width() - rightMargin - clipStripWidth; }
  // The bar, from just right of the caption to the dark clip strip.
  QRectF barRect(const QRectF& labelBox) const {
    const qreal barLeft = labelBox.right() + labelMargin;
    return QRectF(barLeft, 0, std::max<qreal>(0, stripLeft() - barLeft), size().height());
  }
  // How far from the bar's left the lit part reaches.
  static qreal litExtent(qreal width, int level) {
    const MeterBar lit = MeterBar::of(width, level);
    return std::max<qreal>(lit.greenWidth, lit.amberWidth > 0 ? lit.zoneBoundary + lit.amberWidth : 0);
  }

  QString labelImage_;
  int level_ = 0;
  PeekIndicator* indicator_ = nullptr;
};

}  // namespace

LevelMeter::LevelMeter(QGraphicsItem* parent) : ViewItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  scale_ = new Scale(this);
  const auto clear = [this] { clearPeekIndicator(); };
  leftMeter_ = new Meter(this, QStringLiteral("assets/images/level_meter_l.png"), clear);
  rightMeter_ = new Meter(this, QStringLiteral("assets/images/level_meter_r.png"), clear);
  rebuild();
}

void LevelMeter::setParams(bool noData, LevelMeterData data) {
  noData_ = noData;
  data_ = data;
  rebuild();
}

void LevelMeter::clearPeekIndicator() {
  peekIndicators_.clear();
  // Built again with the same report: a side still at the clip level lights
  // again at once.
  rebuild();
}

void LevelMeter::rebuild() {
  peekIndicators_.update(noData_, data_);
  static_cast<Meter*>(leftMeter_)->setParams(data_.left, peekIndicators_.left);
  static_cast<Meter*>(rightMeter_)->setParams(data_.right, peekIndicators_.right);
}

// The caption that stands nearest the lit end of the bar, as a sighted user
// reads the meter; a bar that ends left of the first caption's middle is
// below the scale.
QString LevelMeter::levelText(Side side) const {
  if (noData_) return QStringLiteral("no signal");
  const int level = side == Side::left ? data_.left : data_.right;
  if (level >= PeekIndicators::clipLevel) return QStringLiteral("clip");
  const ViewItem* row = side == Side::left ? leftMeter_ : rightMeter_;
  const qreal end = row->pos().x() + static_cast<const Meter*>(row)->litEnd(level);
  const qreal cell = scaleCell(scale_->size().width());
  const auto middle = [&](std::size_t i) {
    return scale_->pos().x() + scaleShift + scaleLeft + cell * (static_cast<qreal>(i) + 0.5);
  };
  if (level <= 0 || end < middle(0)) return QStringLiteral("below %1 dB").arg(scaleMarks.front());
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < scaleMarks.size(); ++i)
    if (std::abs(middle(i) - end) < std::abs(middle(nearest) - end)) nearest = i;
  return QStringLiteral("%1 dB").arg(scaleMarks[nearest]);
}

QRectF LevelMeter::scaleRowRect() const {
  const qreal gap = (size().height() - bottomMargin - scaleHeight - 2 * meterHeight) / 6;
  return QRectF(0, gap, size().width(), scaleHeight);
}

QRectF LevelMeter::meterRowRect(Side side) const {
  const qreal gap = (size().height() - bottomMargin - scaleHeight - 2 * meterHeight) / 6;
  const qreal leftTop = gap + scaleHeight + 2 * gap;
  const qreal top = side == Side::left ? leftTop : leftTop + meterHeight + 2 * gap;
  return QRectF(0, top, size().width(), meterHeight);
}

void LevelMeter::resized() {
  scale_->setGeometry(scaleRowRect());
  leftMeter_->setGeometry(meterRowRect(Side::left));
  rightMeter_->setGeometry(meterRowRect(Side::right));
}

void LevelMeter::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  boxfill::fillRoundedRect(*painter, rect(), cornerRadius, QColor(0x00, 0x00, 0x00));
  painter->restore();
}

}  // namespace mix
