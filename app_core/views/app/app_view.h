#pragma once

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <memory>

#include "app_core/views/app/frame_pacer.h"
#include "app_core/views/app/live_frame.h"
#include "app_core/views/shared/view_scene.h"
#include "runtime/container.h"

namespace mix {

class CompareCommands;
class OscDialog;
class OscOpenWarning;

class MainContainer;
class PreferencesDialog;
class SetupCommands;
class UndoCommands;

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
//
// It has the setup menu (SetupMenu): on a right click, the Menu key or
// Shift+F10, anywhere in the window and whether the mixer is dimmed or not,
// as the menu is the view's, not the mixer's. Ctrl+S saves the setup and
// Ctrl+O loads one, Ctrl+Z undoes and Ctrl+Shift+Z or Ctrl+Y redoes,
// whichever control has the focus; Ctrl+B switches between A and B while
// comparing (CompareCommands).
class AppView : public QGraphicsView {
public:
  explicit AppView(std::unique_ptr<Container> container, QWidget* parent = nullptr);
  ~AppView() override;

  Container& container() { return *container_; }
  MainContainer* mainContainer() const { return main_; }
  const FramePacer& framePacer() const { return pacer_; }
  const LiveFrame& liveFrame() const { return live_; }

  // The controls Tab visits, in order: those that take focus now (shown and
  // enabled), strip by strip from the top, then the master row.
  QList<QGraphicsItem*> focusChain() const;

  SetupCommands& setupCommands() { return *commands_; }
  CompareCommands& compareCommands() { return *compare_; }
  UndoCommands& undoCommands() { return *undo_; }
  // Opens the setup menu at `globalPos`, built from what is known now; the
  // active presets are checked once the settings have been read. While one
  // is open it stays and no second one opens.
  QMenu* openSetupMenu(QPoint globalPos);
  // The menu's "Remote control (OSC)…": one dialog, shown and raised.
  OscDialog* openOscDialog();
  // The warning shown while OSC listens beyond the loopback, or null.
  QMessageBox* oscWarning() const;
  // The open setup menu, or null.
  QMenu* setupMenu() const;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void fit();
  void dropShowRepaints(const QRegion& painted);

  // Declared first so that it goes last: the screen's items hold
  // subscriptions into the services.
  std::unique_ptr<Container> container_;
  ViewScene scene_;
  MainContainer* main_ = nullptr;
  FramePacer pacer_;
  LiveFrame live_;
  // After the container, so that it goes first: it listens to the services.
  std::unique_ptr<SetupCommands> commands_;
  std::unique_ptr<CompareCommands> compare_;
  std::unique_ptr<UndoCommands> undo_;
  QPointer<QMenu> menu_;
  QPointer<PreferencesDialog> preferences_;
  QPointer<OscDialog> oscDialog_;
  std::unique_ptr<OscOpenWarning> oscWarning_;
  // Shown and not painted since.
  bool firstPaintDue_ = false;
};

}  // namespace mix
