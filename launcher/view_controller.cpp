#include "launcher/view_controller.h"

#include <QCoreApplication>
#include <QMainWindow>

#include "app_core/providers/app_target.h"
#include "app_core/views/accessibility/accessible_scene.h"
#include "app_core/views/app/app_view.h"
#include "app_core/views/app_fonts.h"
#include "p614_app/p614_main.h"
#include "runtime/channels/app_bindings.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

ViewController::ViewController(QMainWindow& window, Scheduler& scheduler, Target target,
                               std::function<void(Container&)> started, bool hidden)
    : window_(window), messenger_(scheduler) {
  // Assistive technologies see the scene's controls, not one canvas. Before
  // the view is made: Qt keeps the first interface it made for an object.
  AccessibleScene::install();
  AppBindings::install(&messenger_.app());
  App::Environment env;
  env.initializeBindings = [] { loadAppFonts(); };
  env.target = target;
  QPointer<QMainWindow> host(&window_);
  env.startUi = [host, started = std::move(started), hidden](std::unique_ptr<Container> container) {
    if (!host) return;
    Container& services = *container;
    const QString name = QString::fromStdString(displayName(container->read(appTargetProvider)));
    QCoreApplication::setApplicationName(name);
    host->setWindowTitle(name);
    host->setCentralWidget(new AppView(std::move(container)));
    if (started) started(services);
    if (hidden) return;
    // Shown after the window requests that the app sent before this, which
    // are tasks of the loop already: at the size and place it asked for.
    Scheduler::current().post([host] {
      if (host) host->show();
    });
  };
  p614Main(std::move(env));
}

ViewController::~ViewController() { AppBindings::install(nullptr); }

ViewRegistrar& ViewController::registrarForPlugin(const std::string& key) {
  auto& slot = registrars_[key];
  // Made on the first request; the same key then gets the same registrar.
  if (!slot) slot = std::make_unique<ViewRegistrar>(messenger_.plugins(), &window_);
  return *slot;
}

}  // namespace mix
