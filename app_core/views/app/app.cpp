#include "app_core/views/app/app.h"

#include <algorithm>

#include "app_core/providers/app_target.h"

namespace mix {

namespace {

void sizeWindow(Platform platform, WindowSizeFacility& windowSize, const std::optional<ScreenInfo>& screen) {
  const double m = WindowConstants::platformMultiplier(platform);
  const double f = screen ? screen->scaleFactor : WindowConstants::noScreenScaleFactor;
  const double s = std::max(m * f, WindowConstants::minimumScale);
  const double width = WindowConstants::baseWidth * s;
  const double height = WindowConstants::baseHeight * s;
  windowSize.setWindowMinSize(width, height);
  windowSize.setWindowMaxSize(width, height);
  // Centred on half the frame's size measured from the origin, not on the
  // frame's own centre: a secondary screen's offset is not added.
  const double sw = screen ? screen->width : 0;
  const double sh = screen ? screen->height : 0;
  windowSize.setWindowFrame(sw / 2 - width / 2, sh / 2 - height / 2, width, height);
}

}  // namespace

Future<Unit> App::setDesktopWindowSize(Platform platform, WindowSizeFacility& windowSize) {
  Promise<Unit> done;
  // A failed screen query is taken as "no screen reported": the window still
  // gets its size and the app starts.
  windowSize.getCurrentScreen().then(
      [platform, &windowSize, done](std::optional<ScreenInfo> screen) {
        sizeWindow(platform, windowSize, screen);
        done.resolve(Unit{});
      },
      [platform, &windowSize, done](Error) {
        sizeWindow(platform, windowSize, std::nullopt);
        done.resolve(Unit{});
      });
  return done.future();
}

Future<Unit> App::run(Environment env) {
  if (env.initializeBindings) env.initializeBindings();
  auto start = [env]() {
    auto container = std::make_unique<Container>(std::vector<Override>{overrideWithValue(appTargetProvider, Target::p614)});
    if (env.startUi) env.startUi(std::move(container));
    return Unit{};
  };
  if (hasDesktopWindow(env.platform) && env.windowSize) {
    return setDesktopWindowSize(env.platform, *env.windowSize).map([start](Unit) { return start(); });
  }
  return Future<Unit>::value(start());
}

}  // namespace mix
