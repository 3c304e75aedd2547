#pragma once

#include "app_core/views/app/app.h"

namespace mix {

// The program's entry into the app library: starts the app and returns at
// once; the start-up goes on on the event loop.
void p614Main(App::Environment env);

}  // namespace mix
