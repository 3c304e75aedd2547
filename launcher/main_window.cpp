#include "launcher/main_window.h"

#include "launcher/generated_plugin_registrant.h"
#include "launcher/view_controller.h"

namespace mix {

namespace {

// Until the app asks for its size: the size it asks for on a screen of
// device pixel ratio 1, so nothing moves when the request comes.
constexpr QSize initialSize(832, 382);

}  // namespace

MainWindow::MainWindow(Scheduler& scheduler) {
  resize(initialSize);
  const QRect frame = geometry();
  // Starts the app; its first channel message waits for the event loop, by
  // which time every plug-in below is registered.
  controller_ = std::make_unique<ViewController>(*this, scheduler);
  setGeometry(frame);
  RegisterGeneratedPlugins(*controller_);
  setFixedSize(frame.size());
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
}

MainWindow::~MainWindow() {
  // The view and the services in its container go while the channels they
  // may still use are open.
  delete takeCentralWidget();
  controller_.reset();
}

}  // namespace mix
