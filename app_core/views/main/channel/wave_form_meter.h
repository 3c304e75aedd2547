#pragma once

#include <QLineF>
#include <QRectF>

#include "app_core/views/shared/view_item.h"

namespace mix {

struct WaveFormMeterParams {
  int positivePeak = 0;  // of the channel's newest sample
  int negativePeak = 0;
  int scale = 16383;      // the waveform's full scale
  int nextScale = 16383;  // the row 3 dB less magnified
  int headroom = 4;       // units at each outer end, lit from scale to nextScale
  bool operator==(const WaveFormMeterParams&) const = default;
};

// The thin two-sided channel meter beside the waveform: the newest sample's
// peaks on the waveform's scale, with the 3 dB that the waveform cuts off
// shown in a band at each end.
class WaveFormMeter : public ViewItem {
public:
  static constexpr qreal cornerRadius = 0.5;
  static constexpr QColor barColor{0x72, 0x9D, 0xF7};
  static constexpr qreal centreLineWidth = 0.25;

  struct Bars {
    QRectF upper;
    QRectF lower;
    QLineF centreLine;
  };

  explicit WaveFormMeter(QGraphicsItem* parent = nullptr);

  void setParams(const WaveFormMeterParams& params);
  const WaveFormMeterParams& params() const { return params_; }

  // 0 when lo >= hi, else how far v lies from lo to hi, clamped to 0..1.
  static double calcProportion(double v, double lo, double hi);
  // The inner (1 - b) of a half grows to `scale`, the outer b from `scale`
  // to `next`.
  static double calcTotalProportion(int v, int scale, int next, double b);
  static Bars bars(QSizeF canvas, const WaveFormMeterParams& params);

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
  WaveFormMeterParams params_;
};

}  // namespace mix
