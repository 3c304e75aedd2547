#pragma once

#include <QGraphicsScene>
#include <QGraphicsView>
#include <memory>

#include "runtime/container.h"

namespace mix {

class MainContainer;

// The root view: the app's shell around the screen. It owns the container
// that every service lives in, and shows MainContainer's design area fitted
// into whatever size the window gives it, on black.
class AppView : public QGraphicsView {
public:
  explicit AppView(std::unique_ptr<Container> container, QWidget* parent = nullptr);
  ~AppView() override;

  Container& container() { return *container_; }
  MainContainer* mainContainer() const { return main_; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void fit();

  // Declared first so that it goes last: the screen's items hold
  // subscriptions into the services.
  std::unique_ptr<Container> container_;
  QGraphicsScene scene_;
  MainContainer* main_ = nullptr;
};

}  // namespace mix
