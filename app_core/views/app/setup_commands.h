#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "app_core/views/app/setup_dialogs.h"
#include "app_core/views/app/setup_menu.h"
#include "runtime/reactive/future.h"
#include "runtime/reactive/lifetime.h"
#include "runtime/reactive/subscription.h"

#include <QWidget>

namespace mix {

class DeviceInitializationService;
struct Error;
class SetupService;

// What the setup menu's items and the view's Ctrl+S and Ctrl+O do: ask the
// user through the dialogs, then hand the work to the setup service. A
// failure is shown in a message box (the service has written it to the
// debug log already); nothing is shown when all went well, as the mixer
// itself shows a loaded setup.
class SetupCommands {
public:
  static QString fileFilter() { return QStringLiteral("Mixer setups (*.json)"); }

  // `parent` hosts the dialogs and outlives this.
  SetupCommands(SetupService& setups, DeviceInitializationService& initialization, QWidget* parent);
  ~SetupCommands();

  SetupDialogs& dialogs() { return *dialogs_; }
  void setDialogs(std::unique_ptr<SetupDialogs> dialogs) { dialogs_ = std::move(dialogs); }

  // What the menu shows when it opens, but for the active presets, which
  // take reading the settings: activePresets().
  SetupMenu::State menuState() const;
  // None while the link is not initialised.
  Future<std::vector<QString>> activePresets();

  void choose(SetupMenu::Item item, const QString& preset);

  void saveSetupAs();
  void loadSetup();
  void loadPreset(const QString& name);
  void saveAsPreset();
  void deletePreset();
  void about();
  // Preferences… opens what the view hands here; nothing before.
  void setPreferencesOpener(std::function<void()> open) { openPreferences_ = std::move(open); }

  // Where the file dialogs open: the user's documents until a file has
  // been chosen, then that file's folder.
  QString folder() const;

private:
  void showError(const QString& title, const Error& error);
  // Refuses what needs the link before the user is asked anything, saying
  // what could not be done (`what`: "save the setup") and why.
  bool linkedOrSay(const QString& title, const QString& what);

  SetupService& setups_;
  std::unique_ptr<SetupDialogs> dialogs_;
  QPointer<QWidget> parent_;
  QString folder_;
  std::function<void()> openPreferences_;
  bool linked_ = false;
  Subscription initialized_;
  Lifetime lifetime_;
};

}  // namespace mix
