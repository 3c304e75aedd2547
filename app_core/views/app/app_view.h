#pragma once

#include <QGraphicsScene>
#include <QGraphicsView>
#include <memory>

#include "app_core/views/app/frame_pacer.h"
#include "runtime/container.h"

namespace mix {

class MainContainer;

// The root view: the app's shell around the screen. It owns the container
// that every service lives in, and shows MainContainer's design area fitted
// into whatever size the window gives it, on black.
//
// Its window paints at most once per frame of the display (FramePacer): the
// screen changes with every peak message, hundreds of times a second, and a
// burst of them costs one paint.
//
// It takes keyboard focus and passes it along the mixer's controls with Tab
// and Shift+Tab, in reading order, round and round.
class AppView : public QGraphicsView {
public:
  explicit AppView(std::unique_ptr<Container> container, QWidget* parent = nullptr);
  ~AppView() override;

  Container& container() { return *container_; }
  MainContainer* mainContainer() const { return main_; }
  const FramePacer& framePacer() const { return pacer_; }

  // The controls Tab visits, in order: those that take focus now (shown and
  // enabled), strip by strip from the top, then the master row.
  QList<QGraphicsItem*> focusChain() const;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

private:
  void fit();

  // Declared first so that it goes last: the screen's items hold
  // subscriptions into the services.
  std::unique_ptr<Container> container_;
  QGraphicsScene scene_;
  MainContainer* main_ = nullptr;
  FramePacer pacer_;
};

}  // namespace mix
