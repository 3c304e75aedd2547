#pragma once

#include "app_core/views/main/channel/wave_data_list.h"
#include "app_core/views/shared/view_item.h"

namespace mix {

// The black box of a channel's waveform: the ring's samples as bars mirrored
// about the centre line, swept left to right with a white cursor.
class WaveFormVisualizer : public ViewItem {
public:
  static constexpr qreal cornerRadius = 1.5;

  explicit WaveFormVisualizer(QGraphicsItem* parent = nullptr);

  // `scale`: the peak that fills half the box.
  void setParams(WaveDataList list, int scale);
  const WaveDataList& list() const { return list_; }
  int scale() const { return scale_; }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  // The box and its samples, at the painter's origin; what paint() draws.
  static void paintBox(QPainter& painter, QSizeF size, const WaveDataList& list, int scale);

private:
  WaveDataList list_ = WaveDataList::zero();
  int scale_ = 0;
};

}  // namespace mix
