#pragma once

#include "app_core/views/main/master/level_meter_data.h"
#include "app_core/views/main/master/peek_indicators.h"
#include "app_core/views/shared/view_item.h"

namespace mix {

// The master section's stereo output meter: dB captions above a left and a
// right bar, each with a clip indicator at its right end. It draws exactly
// the last levels it was built with; the clip latches are its only state.
class LevelMeter : public ViewItem {
public:
  static constexpr qreal cornerRadius = 1.5;
  static constexpr qreal bottomMargin = 2;
  static constexpr qreal scaleHeight = 5.5;
  static constexpr qreal meterHeight = 7.5;
  static constexpr QColor darkClipColor{0x5D, 0x0E, 0x07};
  static constexpr QColor litClipColor{0xEB, 0x32, 0x23};

  enum class Side { left, right };

  explicit LevelMeter(QGraphicsItem* parent = nullptr);

  // Rebuild for a new report (or its absence); the latches follow.
  void setParams(bool noData, LevelMeterData data);
  bool noData() const { return noData_; }
  const LevelMeterData& data() const { return data_; }
  const PeekIndicators& peekIndicators() const { return peekIndicators_; }

  // A side's level in the words of the scale above the bars: "-12 dB",
  // "below -48 dB", "clip", "no signal".
  QString levelText(Side side) const;

  // Rows in this item's coordinates.
  QRectF scaleRowRect() const;
  QRectF meterRowRect(Side side) const;

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
  void resized() override;

private:
  void clearPeekIndicator();
  void rebuild();

  bool noData_ = true;
  LevelMeterData data_;
  PeekIndicators peekIndicators_;
  ViewItem* scale_ = nullptr;
  ViewItem* leftMeter_ = nullptr;
  ViewItem* rightMeter_ = nullptr;
};

}  // namespace mix
