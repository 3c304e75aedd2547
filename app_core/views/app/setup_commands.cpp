/*
 * Carries out the menu's choices in one pattern: check the link where the command needs it, ask
 * through the dialogs, hand the answer to the setup service and show its error if it fails.
 * choose() is the way in from the menu and leads to commands that can also be called directly.
 * linked_ follows the device's initialisation stream and decides both what menuState() reports and
 * whether a command that needs the link starts. folder_ is shared by the two file commands, so one
 * opens where the other last went.
 */
#include "app_core/views/app/setup_commands.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "app_core/providers/app_target.h"
#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/setup/preset_store.h"
#include "app_core/providers/setup/setup_service.h"
#include "window_host/method_channel_package_info.h"

namespace mix {

namespace {

const QString saveTitle = QStringLiteral("Save setup as");
const QString loadTitle = QStringLiteral("Load setup");
const QString presetTitle = QStringLiteral("Load preset");
const QString saveAsPresetTitle = QStringLiteral("Save as preset");
const QString deleteTitle = QStringLiteral("Delete preset");

QString quoted(const QString& name) { return QStringLiteral("“") + name + QStringLiteral("”"); }

// An exact match, case included: "Live" does not find "live".
bool contains(const std::vector<QString>& names, const QString& name) {
  for (const QString& n : names)
    if (n == name) return true;
  return false;
}

QString aboutText(Target target, const std::string& firmware, const PackageInfo* package) {
  QString text = QString::fromStdString(displayName(target)) + QStringLiteral("\n");
  // A null package changes only this line; the firmware line below has its own fallback for an
  // empty string.
  text += package ? QStringLiteral("Version %1 (build %2)\n")
                        .arg(QString::fromStdString(package->version), QString::fromStdString(package->buildNumber))
                  : QStringLiteral("Version unknown\n");
  text += QStringLiteral("Interface firmware: %1\n")
              .arg(firmware.empty() ? QStringLiteral("not read yet") : QString::fromStdString(firmware));
  text += QStringLiteral(
      "\nThe screen's font is TeX Gyre Heros, under the GUST Font License "
      "(assets/fonts/GUST-FONT-LICENSE.txt in the source).");
  return text;
}

}  // namespace

SetupCommands::SetupCommands(SetupService& setups, DeviceInitializationService& initialization, QWidget* parent)
    : setups_(setups), dialogs_(std::make_unique<QtSetupDialogs>()), parent_(parent) {
  // linked_ starts out false, so the commands that need the link are refused until a report says
  // otherwise.
  initialized_ = initialization.isInitialized().listen(lifetime_.guard([this](const bool& on) { linked_ = on; }));
}

SetupCommands::~SetupCommands() = default;

SetupMenu::State SetupCommands::menuState() const {
  SetupMenu::State state;
  state.linked = linked_;
  state.presets = setups_.presetNames();
  return state;
}

Future<std::vector<QString>> SetupCommands::activePresets() {
  if (!linked_) return Future<std::vector<QString>>::value({});
  return setups_.matchingPresets();
}

QString SetupCommands::folder() const {
  if (!folder_.isEmpty()) return folder_;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The home folder stands in where the platform names no documents folder.
  return documents.isEmpty() ? QDir::homePath() : documents;
}

void SetupCommands::choose(SetupMenu::Item item, const QString& preset) {
  switch (item) {
    // The view hands these to its undo commands.
    case SetupMenu::Item::undo:
    case SetupMenu::Item::redo: return;
    case SetupMenu::Item::saveSetup: return saveSetupAs();
    case SetupMenu::Item::loadSetup: return loadSetup();
    case SetupMenu::Item::preset: return loadPreset(preset);
    case SetupMenu::Item::saveAsPreset: return saveAsPreset();
    case SetupMenu::Item::deletePreset: return deletePreset();
    case SetupMenu::Item::preferences:
      // Calling an empty std::function throws, so the item does nothing until an opener has been
      // set.
      if (openPreferences_) openPreferences_();
      return;
    case SetupMenu::Item::about: return about();
    // The view's own: its dialog follows services the setups do not use.
    case SetupMenu::Item::remoteControl: return;
  }
}

void SetupCommands::showError(const QString& title, const Error& error) {
  dialogs_->warning(parent_, title, QString::fromStdString(error.message));
}

bool SetupCommands::linkedOrSay(const QString& title, const QString& what) {
  if (linked_) return true;
  // Both places are filled by one arg call, so a percent sign in a preset's name is not taken for
  // a place: for a preset named %2, `what` is "load the preset “%2”" and the name is shown as it
  // is. Two chained calls would put the model's name there.
  dialogs_->warning(parent_, title,
                    QStringLiteral("Cannot %1: the %2 is not connected.")
                        .arg(what, QString::fromStdString(modelName(setups_.model()))));
  return false;
}

void SetupCommands::saveSetupAs() {
  if (!linkedOrSay(saveTitle, QStringLiteral("save the setup"))) return;
  const QString path = dialogs_->getSaveFileName(parent_, saveTitle, folder(), fileFilter());
  if (path.isEmpty()) return;
  // Remembered before the save has answered, so the next file dialog opens here even if the save
  // fails.
  folder_ = QFileInfo(path).absolutePath();
  setups_.saveFile(path).then({}, lifetime_.guard([this](Error e) { showError(saveTitle, e); }));
}

void SetupCommands::loadSetup() {
  if (!linkedOrSay(loadTitle, QStringLiteral("load a setup"))) return;
  const QString path = dialogs_->getOpenFileName(parent_, loadTitle, folder(), fileFilter());
  if (path.isEmpty()) return;
  folder_ = QFileInfo(path).absolutePath();
  setups_.loadFile(path).then({}, lifetime_.guard([this](Error e) { showError(loadTitle, e); }));
}

void SetupCommands::loadPreset(const QString& name) {
  if (!linkedOrSay(presetTitle, QStringLiteral("load the preset ") + quoted(name))) return;
  setups_.loadPreset(name).then({}, lifetime_.guard([this](Error e) { showError(presetTitle, e); }));
}

void SetupCommands::saveAsPreset() {
  if (!linkedOrSay(saveAsPresetTitle, QStringLiteral("save a preset"))) return;
  QString name;
  // Asked again, with what was typed, until the name will do or the user
  // gives up: a mistyped name costs no retyping.
  while (true) {
    auto answer = dialogs_->getText(parent_, saveAsPresetTitle, QStringLiteral("Preset name:"), name);
    if (!answer) return;
    name = *answer;
    // The store's reason names the name already, escaped where it holds
    // what would not show.
    if (auto bad = PresetStore::checkName(name)) {
      dialogs_->warning(parent_, saveAsPresetTitle, QString::fromStdString(bad->message));
      continue;
    }
    // Only a name already taken needs a confirmation, and a No goes back to the name prompt
    // instead of ending the command: with "Live" saved, typing Live and answering No asks again
    // with Live filled in.
    if (contains(setups_.presetNames(), name) &&
        !dialogs_->confirm(parent_, saveAsPresetTitle,
                           QStringLiteral("A preset named %1 exists. Replace it with the settings now?")
                               .arg(quoted(name)))) {
      continue;
    }
    break;
  }
  setups_.saveAsPreset(name).then({}, lifetime_.guard([this](Error e) { showError(saveAsPresetTitle, e); }));
}

void SetupCommands::deletePreset() {
  // No link check here: deleting concerns the stored presets, not the device.
  const std::vector<QString> names = setups_.presetNames();
  // Needed although the menu disables its item without presets, as this can be called directly
  // too.
  if (names.empty()) {
    dialogs_->warning(parent_, deleteTitle, QStringLiteral("There are no presets."));
    return;
  }
  QStringList items;
  for (const QString& n : names) items.append(n);
  auto name = dialogs_->getItem(parent_, deleteTitle, QStringLiteral("Preset to delete:"), items);
  if (!name) return;
  if (!dialogs_->confirm(parent_, deleteTitle,
                         QStringLiteral("Delete the preset %1? Its file is removed from %2.")
                             .arg(quoted(*name), QDir::toNativeSeparators(setups_.presets().folder())))) {
    return;
  }
  // Unlike saving and loading, this gives its result at once, so the error is shown here and not
  // in a handler.
  auto removed = setups_.deletePreset(*name);
  if (!removed) showError(deleteTitle, removed.error());
}

void SetupCommands::about() {
  // The model is taken now, but the firmware is read when the package info answers, so a version
  // that became known in between is shown.
  const Target target = setups_.model();
  MethodChannelPackageInfo::instance().packageInfo().then(
      lifetime_.guard([this, target](PackageInfo info) {
        // &info points to the handler's own parameter, which lasts only for this call; aboutText
        // copies what it needs into the text.
        dialogs_->about(parent_, QStringLiteral("About"), aboutText(target, setups_.firmware(), &info));
      }),
      lifetime_.guard([this, target](Error) {
        // A failed lookup still opens the box, with "Version unknown" in place of the version
        // line.
        dialogs_->about(parent_, QStringLiteral("About"), aboutText(target, setups_.firmware(), nullptr));
      }));
}

}  // namespace mix
