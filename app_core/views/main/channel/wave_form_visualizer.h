#pragma once

#include <cstdint>
#include <memory>

#include "app_core/views/main/channel/wave_data_list.h"
#include "app_core/views/main/channel/wave_form_cache_plan.h"
#include "app_core/views/shared/view_item.h"

namespace mix {

// The black box of a channel's waveform: the ring's samples as bars mirrored
// about the centre line, swept left to right with a white cursor.
//
// It repaints for every peak message of every channel, so it keeps what it
// drew in an image at the device's resolution and, as the sweep moves on,
// redraws only the slots just written; the cursor is drawn over it.
class WaveFormVisualizer : public ViewItem {
public:
  static constexpr qreal cornerRadius = 1.5;

  explicit WaveFormVisualizer(QGraphicsItem* parent = nullptr);
  ~WaveFormVisualizer() override;

  // `scale`: the peak that fills half the box.
  void setParams(WaveDataList list, int scale);
  const WaveDataList& list() const { return list_; }
  int scale() const { return scale_; }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  // Everything at once, at the painter's origin, without the kept image.
  static void paintBox(QPainter& painter, QSizeF size, const WaveDataList& list, int scale);

  // How the last paint was made, for the tests of the kept image.
  using LastPaint = WaveFormCachePlan::Step;
  LastPaint lastPaint() const { return lastPaint_; }

private:
  struct Drawn;
  void paintNow(QPainter* painter);
  // What the last setParams showed: the ring by identity, how far it had
  // come, and the scale.
  struct Shown {
    const WaveQueue* queue = nullptr;
    std::uint64_t additions = 0;
    int writeIndex = 0;
    int scale = 0;
  };
  // The part of the box that looks different after going from `before` to
  // `now`.
  QRectF changedArea(const Shown& before, const Shown& now) const;

  WaveDataList list_ = WaveDataList::zero();
  int scale_ = 0;
  Shown shown_;
  std::unique_ptr<Drawn> drawn_;
  LastPaint lastPaint_ = LastPaint::direct;
};

}  // namespace mix
