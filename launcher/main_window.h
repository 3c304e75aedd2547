#pragma once

#include <QMainWindow>
#include <memory>

namespace mix {

class Scheduler;
class ViewController;

// The program's one window: it hosts the app's view and cannot be resized
// by the user; the app fixes its size.
class MainWindow : public QMainWindow {
public:
  explicit MainWindow(Scheduler& scheduler);
  ~MainWindow() override;

private:
  std::unique_ptr<ViewController> controller_;
};

}  // namespace mix
