/*
 * Supplies a default window-size facility when the environment has none, then starts the app.
 */
#include "app_core/app_core.h"

#include "window_host/method_channel_window_size.h"

namespace mix {

Future<Unit> AppCore::run(App::Environment env) {
  if (!env.windowSize) env.windowSize = &MethodChannelWindowSize::instance();
  return App::run(std::move(env));
}

}  // namespace mix
