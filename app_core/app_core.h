#pragma once

#include "app_core/views/app/app.h"

namespace mix {

// The core package's entry: hands the UI runtime's environment to the app.
class AppCore {
public:
  // Completes when App::run completes. Without a window-size facility in
  // `env` the app's own channel client to the launcher's facility is used.
  Future<Unit> run(App::Environment env);
};

}  // namespace mix
