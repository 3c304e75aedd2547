#pragma once

#include <optional>
#include <string>

#include "runtime/reactive/future.h"

namespace mix {

// A screen as the window-size facility reports it, in its global screen
// coordinates. `scaleFactor` is device pixels per logical unit.
struct ScreenInfo {
  double left = 0, top = 0, width = 0, height = 0;
  double scaleFactor = 1.0;
  bool operator==(const ScreenInfo&) const = default;
};

// Sizes, places and names the application's window. None of the setters is
// awaited by the app.
class WindowSizeFacility {
public:
  virtual ~WindowSizeFacility() = default;
  // The screen the window lies on, or none.
  virtual Future<std::optional<ScreenInfo>> getCurrentScreen() = 0;
  virtual void setWindowMinSize(double width, double height) = 0;
  virtual void setWindowMaxSize(double width, double height) = 0;
  virtual void setWindowFrame(double left, double top, double width, double height) = 0;
  virtual void setWindowTitle(const std::string& title) = 0;
};

}  // namespace mix
