/*
 * Carries out the compare and revert actions: each checks the link, asks the user where a choice
 * is needed, then starts work on the compare service and shows a warning box if that work fails.
 * Two subscriptions keep the latest link flag and comparison state, which menuState() turns into
 * what the menu is built from. The actions never write that state themselves; it changes only when
 * the service reports it.
 */
#include "app_core/views/app/compare_commands.h"

#include <QFileInfo>
#include <QStringList>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/setup/setup_service.h"
#include "app_core/views/app/setup_commands.h"

namespace mix {

namespace {

const QString compareTitle = QStringLiteral("Compare with");
const QString switchTitle = QStringLiteral("Compare A and B");
const QString revertTitle = QStringLiteral("Revert");

}  // namespace

CompareCommands::CompareCommands(CompareService& compare, SetupService& setupService,
                                 DeviceInitializationService& initialization, SetupCommands& setups)
    : compare_(compare), setupService_(setupService), setups_(setups) {
  // Until a first value arrives linked_ is false and the actions refuse. The listeners capture
  // this, so they go through lifetime_, as the error handlers below do.
  initialized_ = initialization.isInitialized().listen(lifetime_.guard([this](const bool& on) { linked_ = on; }));
  state_sub_ = compare_.state().listen(lifetime_.guard([this](const CompareService::State& s) { state_ = s; }));
}

CompareMenu::State CompareCommands::menuState() const {
  CompareMenu::State state;
  state.linked = linked_;
  // Left empty while not comparing, which makes the menu offer "Compare with…" in place of the
  // switch and keep items.
  if (state_.comparing) state.comparing = state_.side;
  state.lastSaved = state_.lastSaved;
  return state;
}

void CompareCommands::choose(CompareMenu::Item item) {
  switch (item) {
    case CompareMenu::Item::compareWith: return compareWith();
    case CompareMenu::Item::toggle: return toggle();
    case CompareMenu::Item::keepA: return keep(CompareSide::a);
    case CompareMenu::Item::keepB: return keep(CompareSide::b);
    case CompareMenu::Item::revert: return revert();
  }
}

void CompareCommands::showError(const QString& title, const Error& error) {
  setups_.dialogs().warning(setups_.dialogParent(), title, QString::fromStdString(error.message));
}

// The menu disables its items without a link, but from the state it was built with, so each action
// asks again when it runs. `what` completes the sentence: "revert" gives "Cannot revert: the … is
// not connected."
bool CompareCommands::linkedOrSay(const QString& title, const QString& what) {
  if (linked_) return true;
  setups_.dialogs().warning(setups_.dialogParent(), title,
                            QStringLiteral("Cannot %1: the %2 is not connected.")
                                .arg(what, QString::fromStdString(modelName(setupService_.model()))));
  return false;
}

void CompareCommands::compareWith() {
  if (!linkedOrSay(compareTitle, QStringLiteral("compare"))) return;
  QStringList choices;
  for (const QString& name : setupService_.presetNames()) choices.append(name);
  choices.append(fileChoice());
  auto chosen = setups_.dialogs().getItem(setups_.dialogParent(), compareTitle,
                                          QStringLiteral("Compare the mix now (A) with (B):"), choices);
  if (!chosen) return;
  // A placeholder that both branches replace, so that one error handler serves a file and a preset
  // alike. Cancelling either dialog returns before the service is asked for anything.
  Future<Unit> started = Future<Unit>::value(Unit{});
  if (*chosen == fileChoice()) {
    const QString path = setups_.dialogs().getOpenFileName(setups_.dialogParent(), compareTitle, setups_.folder(),
                                                           SetupCommands::fileFilter());
    if (path.isEmpty()) return;
    started = compare_.compareWithFile(path);
  } else {
    started = compare_.compareWithPreset(*chosen);
  }
  started.then({}, lifetime_.guard([this](Error e) { showError(compareTitle, e); }));
}

void CompareCommands::toggle() {
  if (!linkedOrSay(switchTitle, QStringLiteral("switch between A and B"))) return;
  compare_.toggle().then({}, lifetime_.guard([this](Error e) { showError(switchTitle, e); }));
}

void CompareCommands::keep(CompareSide side) {
  if (!linkedOrSay(switchTitle, QStringLiteral("keep ") + sideName(side))) return;
  compare_.end(side).then({}, lifetime_.guard([this](Error e) { showError(switchTitle, e); }));
}

// Checks the link only: that something was saved and no comparison is running are the menu's
// conditions for enabling the item.
void CompareCommands::revert() {
  if (!linkedOrSay(revertTitle, QStringLiteral("revert"))) return;
  compare_.revertToLastSaved().then({}, lifetime_.guard([this](Error e) { showError(revertTitle, e); }));
}

}  // namespace mix
