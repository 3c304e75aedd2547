#include "app_core/views/app/app.h"

#include <algorithm>

#include "app_core/providers/app_target.h"
#include "app_core/views/app/main_container.h"

namespace mix {

namespace {

void sizeWindow(Platform platform, WindowSizeFacility& windowSize, Target target,
                const std::optional<ScreenInfo>& screen) {
  const double m = WindowConstants::platformMultiplier(platform);
  const double f = screen && WindowConstants::scaleFactorSizesWindow(platform) ? screen->scaleFactor
                                                                               : WindowConstants::noScreenScaleFactor;
  const double s = std::max(m * f, WindowConstants::minimumScale);
  const double width = WindowConstants::baseWidth * s;
  const double height = WindowConstants::baseHeightOf(target) * s;
  windowSize.setWindowMinSize(width, height);
  windowSize.setWindowMaxSize(width, height);
  // Without a screen there is nothing to centre on, and any guess may lie
  // off every screen: the window manager places the fixed-size window.
  if (!screen) return;
  // Centred on the screen's own frame, offset included, so that the window
  // opens on the screen it was reported on.
  const double centreX = screen->left + screen->width / 2;
  const double centreY = screen->top + screen->height / 2;
  windowSize.setWindowFrame(centreX - width / 2, centreY - height / 2, width, height);
}

}  // namespace

double WindowConstants::baseHeightOf(Target target) {
  return MainContainer::designHeight(target) + heightBeyondDesign;
}

Future<Unit> App::setDesktopWindowSize(Platform platform, WindowSizeFacility& windowSize, Target target) {
  Promise<Unit> done;
  // A failed screen query is taken as "no screen reported": the window still
  // gets its size and the app starts.
  windowSize.getCurrentScreen().then(
      [platform, &windowSize, target, done](std::optional<ScreenInfo> screen) {
        sizeWindow(platform, windowSize, target, screen);
        done.resolve(Unit{});
      },
      [platform, &windowSize, target, done](Error) {
        sizeWindow(platform, windowSize, target, std::nullopt);
        done.resolve(Unit{});
      });
  return done.future();
}

Future<Unit> App::run(Environment env) {
  if (env.initializeBindings) env.initializeBindings();
  auto start = [env]() {
    auto container = std::make_unique<Container>(std::vector<Override>{overrideWithValue(appTargetProvider, env.target)});
    if (env.startUi) env.startUi(std::move(container));
    return Unit{};
  };
  if (hasDesktopWindow(env.platform) && env.windowSize) {
    return setDesktopWindowSize(env.platform, *env.windowSize, env.target).map([start](Unit) { return start(); });
  }
  return Future<Unit>::value(start());
}

}  // namespace mix
