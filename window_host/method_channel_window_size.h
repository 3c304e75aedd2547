#pragma once

#include "runtime/channels/binary_messenger.h"
#include "runtime/channels/method_channel.h"
#include "window_host/window_size_facility.h"

namespace mix {

// The window-size facility over the "window_size" method channel, served by
// the launcher. The setters are fire-and-forget; a screen reply that is not
// a well-formed screen counts as no screen.
//
//   getCurrentScreen   → null, or {frame: {left, top, width, height},
//                        visibleFrame: {...}, scaleFactor}
//   setWindowMinSize   {width, height}
//   setWindowMaxSize   {width, height}
//   setWindowFrame     {left, top, width, height}
//   setWindowTitle     {title}
class MethodChannelWindowSize : public WindowSizeFacility {
public:
  static constexpr const char* channelName = "window_size";

  explicit MethodChannelWindowSize(BinaryMessenger& messenger);

  // The client over the app's bindings.
  static MethodChannelWindowSize& instance();

  Future<std::optional<ScreenInfo>> getCurrentScreen() override;
  void setWindowMinSize(double width, double height) override;
  void setWindowMaxSize(double width, double height) override;
  void setWindowFrame(double left, double top, double width, double height) override;
  void setWindowTitle(const std::string& title) override;

private:
  MethodChannel channel_;
};

}  // namespace mix
