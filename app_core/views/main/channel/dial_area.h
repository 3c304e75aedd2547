#pragma once

#include "app_core/providers/parameter/parameter_service.h"
#include "app_core/views/shared/view_item.h"

namespace mix {

class AppDial;
class ImageBox;

// The middle cell of a channel strip: the mode's title over a level dial and
// a pan dial, bound to the current mode's mix of the channel.
class DialArea : public ViewItem {
public:
  static constexpr qreal titleHeight = 7.5;

  DialArea(ParameterService& parameters, int channel, QGraphicsItem* parent = nullptr);

  // Rebuild for a mode: the dials follow and edit the other mix's settings.
  void setStreaming(bool streaming);
  bool streaming() const { return streaming_; }
  int channel() const { return channel_; }

  ImageBox* title() const { return title_; }
  AppDial* levelDial() const { return level_; }
  AppDial* panDial() const { return pan_; }

protected:
  void resized() override;

private:
  // What tells the level dial from the pan dial: images, value texts, and
  // each mode's Mix, the setting followed and edited there and the names.
  struct Mix;
  struct Face;
  static const Face levelFace, panFace;

  void bind();
  // The current mode's part of a face.
  const Mix& currentMix(const Face& face) const;
  Subscription follow(AppDial* dial, const Face& face);
  void showDial(AppDial* dial, const Face& face, int value);

  ParameterService& parameters_;
  const int channel_;
  bool streaming_ = false;
  ImageBox* title_ = nullptr;
  AppDial* level_ = nullptr;
  AppDial* pan_ = nullptr;
  Subscription levelValues_, panValues_;
};

}  // namespace mix
