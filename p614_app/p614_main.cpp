#include "p614_app/p614_main.h"

#include "app_core/app_core.h"

namespace mix {

void p614Main(App::Environment env) {
  AppCore core;
  // Not awaited: the UI starts whenever the window sizing lets it.
  core.run(std::move(env)).then([](Unit) {}, [](Error) {});
}

}  // namespace mix
