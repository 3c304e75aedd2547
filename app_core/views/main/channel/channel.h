#pragma once

#include <vector>

#include "app_core/views/shared/view_item.h"
#include "runtime/container.h"
#include "runtime/reactive/subscription.h"

namespace mix {

class DialArea;
class ImageBox;
class ParameterService;
class WaveFormArea;

// One channel strip: the channel number, the waveform area, the dial area
// and the routing arrow, all in the device's music/streaming mode.
class Channel : public ViewItem {
public:
  static constexpr qreal width = 413;
  static constexpr qreal height = 48;
  static constexpr qreal rowInset = 1.5;

  Channel(Container& container, int channel, QGraphicsItem* parent = nullptr);

  int channel() const { return channel_; }
  bool streaming() const { return streaming_; }

  ImageBox* channelNumber() const { return number_; }
  WaveFormArea* waveFormArea() const { return waveForm_; }
  DialArea* dialArea() const { return dials_; }
  ImageBox* usbInLabel() const { return usbIn_; }

protected:
  void resized() override;

private:
  void setStreaming(bool streaming);
  void showMagnification(int value);

  const int channel_;
  ParameterService& parameters_;
  bool streaming_ = false;
  ImageBox* number_ = nullptr;
  WaveFormArea* waveForm_ = nullptr;
  DialArea* dials_ = nullptr;
  ImageBox* usbIn_ = nullptr;
  std::vector<ViewItem*> backdrop_;  // the background's pieces
  Subscription mode_, magnification_, waveFormData_;
};

}  // namespace mix
