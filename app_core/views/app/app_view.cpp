#include "app_core/views/app/app_view.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLocale>
#include <QPalette>
#include <QResizeEvent>
#include <QScreen>
#include <QSystemTrayIcon>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/history/undo_history_service.h"
#include "app_core/providers/osc/osc_status_service.h"
#include "app_core/providers/preferences/autostart_entry.h"
#include "app_core/providers/preferences/preferences_service.h"
#include "app_core/providers/setup/setup_service.h"
#include "app_core/views/app/compare_commands.h"
#include "app_core/views/app/compare_menu.h"
#include "app_core/views/app/main_container.h"
#include "app_core/views/app/osc_dialog.h"
#include "app_core/views/app/osc_open_warning.h"
#include "app_core/views/app/preferences_dialog.h"
#include "app_core/views/app/setup_commands.h"
#include "app_core/views/app/setup_menu.h"
#include "app_core/views/app/undo_commands.h"
#include "app_core/views/app_fonts.h"
#include "app_core/views/shared/asset_image.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

namespace {

// Depth first, children in the order their parents made them: the layouts
// place them in that order too, so this is reading order.
void collectFocusable(QGraphicsItem* item, QList<QGraphicsItem*>& out) {
  if (!item->isVisible()) return;
  if ((item->flags() & QGraphicsItem::ItemIsFocusable) && item->isEnabled()) out.push_back(item);
  for (QGraphicsItem* child : item->childItems()) collectFocusable(child, out);
}

// Dark defaults for whatever the screen does not colour itself.
QPalette darkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(0x12, 0x12, 0x12));
  p.setColor(QPalette::WindowText, Qt::white);
  p.setColor(QPalette::Base, QColor(0x12, 0x12, 0x12));
  p.setColor(QPalette::Text, Qt::white);
  p.setColor(QPalette::Button, QColor(0x21, 0x21, 0x21));
  p.setColor(QPalette::ButtonText, Qt::white);
  p.setColor(QPalette::Highlight, QColor(0x72, 0x9D, 0xF7));
  p.setColor(QPalette::HighlightedText, Qt::black);
  return p;
}

bool isKey(const QKeyEvent* key, Qt::KeyboardModifiers modifiers, Qt::Key k) {
  return key->key() == k && (key->modifiers() & ~Qt::KeypadModifier) == modifiers;
}

}  // namespace

AppView::AppView(std::unique_ptr<Container> container, QWidget* parent)
    : QGraphicsView(parent), container_(std::move(container)) {
  loadAppFonts();
  setPalette(darkPalette());
  // The one supported locale. Text sizes are fixed design units and never
  // follow the system's text-size setting, so the layout cannot change.
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  setBackgroundBrush(Qt::black);
  // The view paints every pixel itself (the black background, then the
  // scene), so the viewport is not filled first.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  setFocusPolicy(Qt::StrongFocus);
  // Most of the screen repaints at the peak-data rate; an index only costs.
  scene_.setItemIndexMethod(QGraphicsScene::NoIndex);
  setScene(&scene_);
  // The setup service is made here, before the link is searched for: it
  // keeps the firmware version from the interface's identity reply, which
  // is not replayed, for the setups saved later.
  commands_ = std::make_unique<SetupCommands>(container_->read(SetupService::provider),
                                              container_->read(DeviceInitializationService::provider), this);
  // Made with the setup service, before the link's first dump: the
  // history's steps take their "before" values from it.
  undo_ = std::make_unique<UndoCommands>(container_->read(UndoHistoryService::provider));
  // One dialog at a time, over the window; the launcher's tray, if any,
  // shows its own state.
  commands_->setPreferencesOpener([this] {
    if (preferences_) return preferences_->raise();
    auto* dialog =
        new PreferencesDialog(container_->read(appTargetProvider), container_->read(PreferencesService::provider),
                              defaultAutostartPath(), QSystemTrayIcon::isSystemTrayAvailable(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    preferences_ = dialog;
    dialog->open();
  });
  compare_ = std::make_unique<CompareCommands>(container_->read(CompareService::provider),
                                               container_->read(SetupService::provider),
                                               container_->read(DeviceInitializationService::provider), *commands_);
  oscWarning_ = std::make_unique<OscOpenWarning>(container_->read(OscStatusService::provider), this);
  main_ = new MainContainer(*container_);
  scene_.addItem(main_);
  fit();
}

AppView::~AppView() {
  delete menu_;
  delete preferences_;
  delete oscDialog_;
  oscWarning_.reset();
  pacer_.attach(nullptr);
  // The items go before the container's services.
  setScene(nullptr);
  scene_.clear();
}

QList<QGraphicsItem*> AppView::focusChain() const {
  QList<QGraphicsItem*> chain;
  collectFocusable(main_, chain);
  return chain;
}

OscDialog* AppView::openOscDialog() {
  if (!oscDialog_) {
    oscDialog_ = new OscDialog(container_->read(PreferencesService::provider), container_->read(OscStatusService::provider),
                               this);
    oscDialog_->setAttribute(Qt::WA_DeleteOnClose);
  }
  oscDialog_->show();
  oscDialog_->raise();
  return oscDialog_;
}

QMessageBox* AppView::oscWarning() const { return oscWarning_->box(); }

QMenu* AppView::setupMenu() const { return menu_ && menu_->isVisible() ? menu_.data() : nullptr; }

QMenu* AppView::openSetupMenu(QPoint globalPos) {
  if (QMenu* open = setupMenu()) return open;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<AppView> self(this);
  // Run once the menu has closed, not inside its key or mouse handling:
  // most items open a dialog of their own.
  SetupMenu::State state = commands_->menuState();
  state.undo = undo_->undoItemText();
  state.redo = undo_->redoItemText();
  state.canUndo = undo_->canUndo();
  state.canRedo = undo_->canRedo();
  SetupMenu::build(*menu, state, [self](SetupMenu::Item item, const QString& preset) {
    Scheduler::current().post([self, item, preset] {
      if (!self) return;
      if (item == SetupMenu::Item::undo) self->undo_->undo();
      else if (item == SetupMenu::Item::redo) self->undo_->redo();
      else if (item == SetupMenu::Item::remoteControl) self->openOscDialog();
      else self->commands_->choose(item, preset);
    });
  });
  CompareMenu::build(*menu, compare_->menuState(), [self](CompareMenu::Item item) {
    Scheduler::current().post([self, item] {
      if (self) self->compare_->choose(item);
    });
  });
  QPointer<QMenu> weak(menu);
  commands_->activePresets().then(
      [weak](std::vector<QString> active) {
        if (weak) SetupMenu::markActive(*weak, active);
      },
      [](Error) {});
  menu_ = menu;
  menu->popup(globalPos);
  return menu;
}

// By the mouse, at the pointer; by the keyboard, at the focused control, or
// in the middle of the window when none has the focus. The platform may
// send one for the Menu key that this view has opened a menu for already.
void AppView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (setupMenu()) return;
  if (event->reason() == QContextMenuEvent::Mouse) {
    openSetupMenu(event->globalPos());
    return;
  }
  QPoint at = viewport()->rect().center();
  if (QGraphicsItem* focus = scene_.focusItem())
    at = mapFromScene(focus->mapToScene(focus->boundingRect().center()));
  openSetupMenu(viewport()->mapToGlobal(at));
}

// A drag is one step of the undo history from press to release, however
// long it stands still: the view sees the left button of every control.
void AppView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) undo_->pointerHeld(true);
  QGraphicsView::mousePressEvent(event);
}

void AppView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) undo_->pointerHeld(false);
  QGraphicsView::mouseReleaseEvent(event);
}

// A release that never comes (the grab lost to another window) ends the
// hold too.
void AppView::focusOutEvent(QFocusEvent* event) {
  undo_->pointerHeld(false);
  QGraphicsView::focusOutEvent(event);
}

// Tab is taken before the scene sees it: the scene would only walk its
// widgets, and the mixer's controls are plain items. So are the menu's keys
// and the setup shortcuts, which no control has a use for.
bool AppView::event(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QGraphicsView::event(event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (isKey(key, Qt::NoModifier, Qt::Key_Menu) || isKey(key, Qt::ShiftModifier, Qt::Key_F10)) {
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint(), key->modifiers());
    contextMenuEvent(&menu);
    return true;
  }
  if (isKey(key, Qt::ControlModifier, Qt::Key_S) || isKey(key, Qt::ControlModifier, Qt::Key_O)) {
    const bool save = key->key() == Qt::Key_S;
    QPointer<AppView> self(this);
    Scheduler::current().post([self, save] {
      if (!self) return;
      if (save) self->commands_->saveSetupAs();
      else self->commands_->loadSetup();
    });
    event->accept();
    return true;
  }
  if (isKey(key, Qt::ControlModifier, Qt::Key_B)) {
    QPointer<AppView> self(this);
    Scheduler::current().post([self] {
      if (self) self->compare_->toggle();
    });
    event->accept();
    return true;
  }
  const bool undo = isKey(key, Qt::ControlModifier, Qt::Key_Z);
  if (undo || isKey(key, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z) ||
      isKey(key, Qt::ControlModifier, Qt::Key_Y)) {
    if (undo) undo_->undo();
    else undo_->redo();
    event->accept();
    return true;
  }
  const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
  if (!tab || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
    return QGraphicsView::event(event);
  const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
  // While the mixer is dimmed nothing takes focus and Tab does nothing.
  const QList<QGraphicsItem*> chain = focusChain();
  if (!chain.isEmpty()) {
    const qsizetype at = chain.indexOf(scene_.focusItem());
    const qsizetype n = chain.size();
    const qsizetype next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
    chain[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  }
  event->accept();
  return true;
}

// Most frames while the interface streams change only the live items; they
// are painted over a kept picture of the rest (LiveFrame). Any other frame
// is painted as usual, and the picture is drawn again where it painted
// when next needed.
void AppView::paintEvent(QPaintEvent* event) {
  if (firstPaintDue_) {
    firstPaintDue_ = false;
    dropShowRepaints(event->region());
  }
  const bool live = live_.paint(*this, event->region(), scene_);
  scene_.clearLiveChanges();
  if (live) return;
  scene_.paintedTheUsualWay();
  live_.invalidate(event->region());
  QGraphicsView::paintEvent(event);
  // Every image the screen shows has been drawn.
  AssetImage::endPrefetch();
}

void AppView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  fit();
}

void AppView::showEvent(QShowEvent* event) {
  QGraphicsView::showEvent(event);
  // The window that paints: the launcher's main window, or the view itself.
  pacer_.setFramePeriod(FramePacer::framePeriodFor(screen() ? screen()->refreshRate() : 0));
  pacer_.attach(window());
  firstPaintDue_ = true;
}

// Qt posts every widget it shows a request to repaint all of it later (a
// QUpdateLaterEvent). Shown from a task of the loop, as the launcher shows
// the window, those requests wait for the loop's next pass, and the
// window's first paint, which its exposure brings, comes first: they would
// paint the whole window a second time, the same picture, while the link's
// start-up waits behind it. So the first paint after a show lets go the
// requests of the viewport, this view and the widgets around it up to the
// window, each that it covers whole. It does so before it draws anything, so
// a request made while painting is kept; whatever changes from now on asks
// for its own repaint.
void AppView::dropShowRepaints(const QRegion& painted) {
  const QRegion inWindow = painted.translated(viewport()->mapTo(window(), QPoint(0, 0)));
  for (QWidget* w = viewport(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    const QRect area(w->mapTo(window(), QPoint(0, 0)), w->size());
    if (!(QRegion(area) - inWindow).isEmpty()) break;
    QCoreApplication::removePostedEvents(w, QEvent::UpdateLater);
  }
}

// The whole viewport shows the scene: the design area scaled about its
// centre, the bands around it black.
void AppView::fit() {
  const QSizeF offered = viewport()->size();
  const QTransform t = MainContainer::fitting(offered, main_->designSize());
  if (t.m11() <= 0) return;
  setTransform(QTransform::fromScale(t.m11(), t.m22()));
  setSceneRect(t.inverted().mapRect(QRectF(QPointF(0, 0), offered)));
}

}  // namespace mix
