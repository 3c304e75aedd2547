#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "app_core/providers/app_target.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

class Container;
class ViewController;

// What the program's start-up brings to the window.
struct LaunchOptions {
  Target target = Target::p614;
  // Made and laid out but not shown (--hidden): shown later on request.
  bool hidden = false;
  // With the app's container, once the view has it; and before the
  // container goes with the view.
  std::function<void(Container&)> started;
  std::function<void()> stopping;
};

// The program's one window: it hosts the app's view and cannot be resized
// by the user; the app fixes its size.
class MainWindow : public QMainWindow {
public:
  explicit MainWindow(Scheduler& scheduler, LaunchOptions options = {});
  ~MainWindow() override;

protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  Scheduler& scheduler_;
  std::function<void()> stopping_;
  std::unique_ptr<ViewController> controller_;
  Timer heapTrim_;
};

}  // namespace mix
