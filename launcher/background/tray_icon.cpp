/*
 * Builds the tray icon with its tooltip and menu, and passes what the user picks there on to the
 * window, the setups and the undo history. The constructor makes the menu items first and then
 * listens for whether the device is initialised; that listener keeps linked_, the tooltip and the
 * presets submenu up to date. The saved presets and the newest change to undo are asked for again
 * at each opening of the menu. The check marks on presets come later, from an asynchronous answer.
 */
#include "launcher/background/tray_icon.h"

#include <QAction>
#include <vector>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/history/undo_history_service.h"
#include "app_core/providers/setup/setup_service.h"
#include "launcher/app_identity.h"
#include "launcher/background/background_mode.h"
#include "runtime/container.h"

namespace mix {

QString TrayIcon::toolTipFor(Target target, bool linked, const std::string& firmware) {
  const QString model = QString::fromStdString(modelName(target));
  if (!linked) return model + QStringLiteral(": not connected");
  return model + QStringLiteral(": linked, firmware ") +
         (firmware.empty() ? QStringLiteral("unknown") : QString::fromStdString(firmware));
}

TrayIcon::TrayIcon(Container& container, Target target, BackgroundMode& mode)
    : setups_(container.read(SetupService::provider)),
      undo_(container.read(UndoHistoryService::provider)),
      target_(target),
      mode_(mode) {
  icon_.setIcon(AppIdentity::icon());
  showHide_ = menu_.addAction(QStringLiteral("Hide the mixer"));
  showHide_->setObjectName(QStringLiteral("showHide"));
  connect(showHide_, &QAction::triggered, this, [this] { mode_.toggleWindow(); });
  presets_ = menu_.addMenu(QStringLiteral("Presets"));
  presets_->setObjectName(QStringLiteral("presets"));
  undoItem_ = menu_.addAction(undo_.undoItemText());
  undoItem_->setObjectName(QStringLiteral("undo"));
  connect(undoItem_, &QAction::triggered, this, [this] { undo_.undo(); });
  menu_.addSeparator();
  QAction* quit = menu_.addAction(QStringLiteral("Quit"));
  quit->setObjectName(QStringLiteral("quit"));
  connect(quit, &QAction::triggered, this, [] { BackgroundMode::quit(); });
  // Read when the menu opens: the presets are files another program may
  // have added to, and matching them takes reading the settings.
  connect(&menu_, &QMenu::aboutToShow, this, [this] {
    fillPresets();
    // As the window's context menu names it.
    undoItem_->setText(undo_.undoItemText());
    undoItem_->setEnabled(undo_.canUndo());
  });
  // linked_ is still false here, so this first filling gives disabled items and asks for no
  // matches.
  fillPresets();
  icon_.setContextMenu(&menu_);
  connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) mode_.toggleWindow();
  });
  // Comes after the menu is built, because the listener uses presets_.
  initialized_ = container.read(DeviceInitializationService::provider)
                     .isInitialized()
                     .listen(lifetime_.guard([this](const bool& ready) {
                       linked_ = ready;
                       // The identity reply comes before the link is
                       // initialised: the firmware is known by now.
                       icon_.setToolTip(toolTipFor(target_, ready, setups_.firmware()));
                       presets_->setEnabled(ready);
                     }));
  icon_.show();
}

// Members are destroyed in reverse order, menu_ before icon_, so the icon leaves the tray while
// its menu still exists.
TrayIcon::~TrayIcon() { icon_.hide(); }

void TrayIcon::windowShown(bool shown) {
  showHide_->setText(shown ? QStringLiteral("Hide the mixer") : QStringLiteral("Show the mixer"));
}

void TrayIcon::fillPresets() {
  // This deletes the actions the submenu owns, so no pointer to a preset's action may be kept from
  // one filling to the next.
  presets_->clear();
  const std::vector<QString> names = setups_.presetNames();
  if (names.empty()) presets_->addAction(QStringLiteral("No presets saved"))->setEnabled(false);
  for (const QString& name : names) {
    QAction* action = presets_->addAction(name);
    action->setCheckable(true);
    action->setData(name);
    action->setEnabled(linked_);
    // The service logs a preset that could not be sent; the tray has no
    // window to say it in.
    connect(action, &QAction::triggered, this, [this, name] { setups_.loadPreset(name).then([](int) {}, [](Error) {}); });
  }
  presets_->setEnabled(linked_ && !names.empty());
  if (!linked_) return;
  // The submenu may have been filled again before the answer comes, so the actions are fetched at
  // that time and compared by name. Several presets can be checked at once.
  setups_.matchingPresets().then(lifetime_.guard([this](std::vector<QString> active) {
                                   for (QAction* a : presets_->actions()) {
                                     // Passes over the "No presets saved" entry, which is not
                                     // checkable and carries no name.
                                     if (!a->isCheckable()) continue;
                                     bool on = false;
                                     for (const QString& n : active) on = on || n == a->data().toString();
                                     a->setChecked(on);
                                   }
                                 }),
                                 [](Error) {});
}

}  // namespace mix
