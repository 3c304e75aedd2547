#pragma once

#include <functional>
#include <memory>

#include "app_core/providers/app_target.h"
#include "runtime/container.h"
#include "runtime/platform.h"
#include "runtime/reactive/future.h"
#include "window_host/window_size_facility.h"

namespace mix {

// Window sizing constants, in the window-size facility's logical units.
struct WindowConstants {
  static constexpr double baseWidth = 416;
  // The KR-7's: its design height (177) and the 14 the window keeps below
  // and above it. Each model's window is its own design height plus those.
  static constexpr double baseHeight = 191;
  static constexpr double heightBeyondDesign = baseHeight - 177;
  static constexpr double noScreenScaleFactor = 1.0;
  static constexpr double minimumScale = 2.0;
  // Linux counts as macOS here: its logical units are device independent too.
  static constexpr double platformMultiplier(Platform p) {
    return (p == Platform::macOS || p == Platform::linuxOS) ? 1.0 : 2.0;
  }
  // Whether the screen's scale factor enlarges the window. Not on Linux:
  // Qt scales its logical pixels by the device pixel ratio itself, so the
  // window keeps the size it has at a ratio of 1 (and of 2) on every screen,
  // and the view draws at the screen's full resolution inside it. Counting
  // the ratio too would scale twice, past the screen from a ratio of 3.
  static constexpr bool scaleFactorSizesWindow(Platform p) { return p != Platform::linuxOS; }
  // The model's window before scaling: 416 by its design height plus 14.
  static double baseHeightOf(Target target);
};

// The root of the app library: its start-up sequence and the window sizing.
class App {
public:
  // What the UI runtime gives the start-up sequence.
  struct Environment {
    Platform platform = currentPlatform();
    WindowSizeFacility* windowSize = nullptr;
    // The model served: the container's one override (the command line's
    // choice; the KR-7 when none is made).
    Target target = Target::p614;
    // Makes the runtime's channels usable before the first frame.
    std::function<void()> initializeBindings;
    // Shows the root view; the container lives as long as the UI.
    std::function<void(std::unique_ptr<Container>)> startUi;
  };

  // Bindings → (desktop only) window sizing, awaited → the container with its
  // one override → the UI. Completes once the UI has been started.
  static Future<Unit> run(Environment env);

  // Asks for the current screen, then sends the minimum size, maximum size
  // and (when a screen was reported) frame requests for `target`'s window,
  // in that order; completes once they are sent.
  static Future<Unit> setDesktopWindowSize(Platform platform, WindowSizeFacility& windowSize,
                                           Target target = Target::p614);
};

}  // namespace mix
