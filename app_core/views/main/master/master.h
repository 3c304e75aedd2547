#pragma once

#include "app_core/views/shared/view_item.h"
#include "runtime/container.h"

namespace mix {

class AppImageButton;
class AppImageToggleButton;
class ImageBox;
class LevelMeter;
class TextLine;

// The bottom row of the mixer: loopback and (on the KR-9) the headphone-B
// source at the left, the music/streaming selector and the master level
// meter in the middle, where the mix goes at the right, and the device's
// firmware version in the bottom-left corner.
class Master : public ViewItem {
public:
  static constexpr qreal width = 413;
  static constexpr qreal height = 44;

  explicit Master(Container& container, QGraphicsItem* parent = nullptr);

  AppImageButton* loopbackButton() const { return loopback_; }
  // None on the KR-7.
  AppImageToggleButton* headphoneBSelect() const { return headphoneB_; }
  AppImageToggleButton* selector() const { return selector_; }
  LevelMeter* levelMeter() const { return meter_; }
  // Top to bottom; the first is hidden in music mode.
  ImageBox* usbInLabel() const { return usbIn_; }
  ImageBox* directMonitorLabel() const { return directMonitor_; }
  TextLine* deviceVersion() const { return deviceVersion_; }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
  void resized() override;

private:
  ViewItem* left_ = nullptr;
  ViewItem* dial_ = nullptr;
  ViewItem* right_ = nullptr;
  AppImageButton* loopback_ = nullptr;
  AppImageToggleButton* headphoneB_ = nullptr;
  AppImageToggleButton* selector_ = nullptr;
  LevelMeter* meter_ = nullptr;
  ImageBox* usbIn_ = nullptr;
  ImageBox* directMonitor_ = nullptr;
  TextLine* deviceVersion_ = nullptr;
};

}  // namespace mix
