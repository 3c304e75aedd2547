#include "app_core/views/app/compare_menu.h"

#include <QAction>
#include <QMenu>

namespace mix {

namespace {

QString objectNameOf(CompareMenu::Item item) {
  switch (item) {
    case CompareMenu::Item::compareWith: return QStringLiteral("compareWith");
    case CompareMenu::Item::toggle: return QStringLiteral("toggleCompare");
    case CompareMenu::Item::keepA: return QStringLiteral("keepA");
    case CompareMenu::Item::keepB: return QStringLiteral("keepB");
    case CompareMenu::Item::revert: return QStringLiteral("revert");
  }
  return {};
}

QString quoted(const QString& name) { return QStringLiteral("“") + name + QStringLiteral("”"); }

// A group of their own right after the setup items (Delete preset… is the
// last): the keys that reach the setup items from the top of the menu stay
// as they were, and the program's own items stay below.
QAction* placeAfterSetupItems(const QMenu& menu) {
  const QList<QAction*> actions = menu.actions();
  for (qsizetype i = 0; i < actions.size(); ++i) {
    if (actions[i]->objectName() == QLatin1String("deletePreset")) return i + 1 < actions.size() ? actions[i + 1] : nullptr;
  }
  return nullptr;
}

}  // namespace

void CompareMenu::build(QMenu& menu, const State& state, Chosen onChosen) {
  QAction* before = placeAfterSetupItems(menu);
  menu.insertSeparator(before);
  auto add = [&](const QString& text, Item item, bool enabled) {
    auto* action = new QAction(text, &menu);
    action->setObjectName(objectNameOf(item));
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, &menu, [onChosen, item] {
      if (onChosen) onChosen(item);
    });
    menu.insertAction(before, action);
  };
  const bool comparing = state.comparing.has_value();
  add(state.lastSaved ? QStringLiteral("Revert to ") + quoted(*state.lastSaved) : QStringLiteral("Revert to last saved"),
      Item::revert, state.linked && state.lastSaved && !comparing);
  if (!comparing) {
    add(QStringLiteral("Compare with…"), Item::compareWith, state.linked);
    return;
  }
  // The shortcut is the view's, as the setup items' are.
  add(QStringLiteral("Switch to %1\tCtrl+B").arg(sideName(otherSide(*state.comparing))), Item::toggle, state.linked);
  add(QStringLiteral("Keep A"), Item::keepA, state.linked);
  add(QStringLiteral("Keep B"), Item::keepB, state.linked);
}

QAction* CompareMenu::find(const QMenu& menu, Item item) {
  for (QAction* action : menu.actions())
    if (action->objectName() == objectNameOf(item)) return action;
  return nullptr;
}

}  // namespace mix
