/*
 * Builds the context menu from a snapshot of the state and finds its items again later. Items made
 * by addItem carry an object name for their kind, the preset's name as data and a handler that
 * passes kind and preset to onChosen. The presets sit in a submenu, which presetsMenu() finds by
 * its name. markActive() and find() rely on these names and data, so a change to how build() sets
 * them must be made there too.
 */
#include "app_core/views/app/setup_menu.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

namespace mix {

namespace {

// Items are found again by these names: by tests, and by markActive.
QString objectNameOf(SetupMenu::Item item) {
  switch (item) {
    case SetupMenu::Item::undo: return QStringLiteral("undo");
    case SetupMenu::Item::redo: return QStringLiteral("redo");
    case SetupMenu::Item::saveSetup: return QStringLiteral("saveSetup");
    case SetupMenu::Item::loadSetup: return QStringLiteral("loadSetup");
    case SetupMenu::Item::preset: return QStringLiteral("preset");
    case SetupMenu::Item::saveAsPreset: return QStringLiteral("saveAsPreset");
    case SetupMenu::Item::deletePreset: return QStringLiteral("deletePreset");
    case SetupMenu::Item::remoteControl: return QStringLiteral("remoteControl");
    case SetupMenu::Item::preferences: return QStringLiteral("preferences");
    case SetupMenu::Item::about: return QStringLiteral("about");
  }
  // Reached only by a value outside the enum. The switch has no default, so compilers can warn
  // when a new Item is not handled.
  return {};
}

const QString presetsMenuName = QStringLiteral("presets");

QAction* addItem(QMenu& menu, const QString& text, SetupMenu::Item item, bool enabled,
                 const SetupMenu::Chosen& onChosen, const QString& preset = {}) {
  QAction* action = menu.addAction(text);
  action->setObjectName(objectNameOf(item));
  // All preset items share the object name "preset"; this data tells them apart in markActive and
  // find.
  action->setData(preset);
  action->setEnabled(enabled);
  // With the menu as context the connection ends when the menu does. The handler keeps its own
  // copies, as the arguments may be gone by the time an item is chosen.
  QObject::connect(action, &QAction::triggered, &menu, [onChosen, item, preset] {
    if (onChosen) onChosen(item, preset);
  });
  return action;
}

bool contains(const std::vector<QString>& names, const QString& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

void SetupMenu::build(QMenu& menu, const State& state, Chosen onChosen) {
  // The shortcuts are shown after a tab and belong to the view, not to
  // these items: a second owner of the same key would make both silent.
  addItem(menu, state.undo + QStringLiteral("\tCtrl+Z"), Item::undo, state.canUndo, onChosen);
  addItem(menu, state.redo + QStringLiteral("\tCtrl+Shift+Z"), Item::redo, state.canRedo, onChosen);
  menu.addSeparator();
  addItem(menu, QStringLiteral("Save setup as…\tCtrl+S"), Item::saveSetup, state.linked, onChosen);
  addItem(menu, QStringLiteral("Load setup…\tCtrl+O"), Item::loadSetup, state.linked, onChosen);

  QMenu* presets = menu.addMenu(QStringLiteral("Presets"));
  presets->setObjectName(presetsMenuName);
  // The parent menu's actions() lists this action, not the submenu, so it is named as well.
  // presetsMenu() asks for a QMenu and so does not pick up the action of the same name.
  presets->menuAction()->setObjectName(presetsMenuName);
  presets->setEnabled(state.linked && !state.presets.empty());
  if (state.presets.empty()) {
    // Added without addItem, so it has no object name and is not checkable: find and markActive
    // pass over it.
    presets->addAction(QStringLiteral("No presets saved"))->setEnabled(false);
  }
  for (const QString& name : state.presets) {
    QAction* action = addItem(*presets, name, Item::preset, state.linked, onChosen, name);
    // A check shows that the settings are the preset's; a menu is built
    // for each opening, so choosing an item never leaves a stale check.
    action->setCheckable(true);
    // With presets Live and Talk and only Live in `active`, Live is checked and Talk is not; an
    // empty `active` leaves both unchecked until markActive runs.
    action->setChecked(contains(state.active, name));
  }

  menu.addSeparator();
  addItem(menu, QStringLiteral("Save as preset…"), Item::saveAsPreset, state.linked, onChosen);
  addItem(menu, QStringLiteral("Delete preset…"), Item::deletePreset, !state.presets.empty(), onChosen);
  menu.addSeparator();
  addItem(menu, QStringLiteral("Remote control (OSC)…"), Item::remoteControl, true, onChosen);
  addItem(menu, QStringLiteral("Preferences…"), Item::preferences, true, onChosen);
  addItem(menu, QStringLiteral("About"), Item::about, true, onChosen);
}

void SetupMenu::markActive(QMenu& menu, const std::vector<QString>& active) {
  QMenu* presets = presetsMenu(menu);
  if (!presets) return;
  for (QAction* action : presets->actions()) {
    // setChecked does not emit triggered, so updating the checks never chooses a preset.
    if (action->isCheckable()) action->setChecked(contains(active, action->data().toString()));
  }
}

QAction* SetupMenu::find(const QMenu& menu, Item item, const QString& preset) {
  // Presets are looked for only in the submenu, the other items only at the top level. Without a
  // name, a search for a preset matches only one whose name is empty.
  const QMenu* in = item == Item::preset ? presetsMenu(menu) : &menu;
  if (!in) return nullptr;
  for (QAction* action : in->actions()) {
    if (action->objectName() == objectNameOf(item) && (item != Item::preset || action->data().toString() == preset))
      return action;
  }
  return nullptr;
}

// Null when the menu has no such submenu, which both callers check for.
QMenu* SetupMenu::presetsMenu(const QMenu& menu) { return menu.findChild<QMenu*>(presetsMenuName); }

}  // namespace mix
