#pragma once

#include <QString>
#include <functional>
#include <vector>

class QAction;
class QMenu;

namespace mix {

// The mixer's context menu: what it holds and which items can be chosen,
// from what is known when it opens. It does nothing itself; a chosen item
// is handed to `onChosen`.
class SetupMenu {
public:
  enum class Item { undo, redo, saveSetup, loadSetup, preset, saveAsPreset, deletePreset, remoteControl, preferences, about };

  struct State {
    // The link is initialised: the settings can be read and sent.
    bool linked = false;
    // The saved presets, sorted, and those the settings match now.
    std::vector<QString> presets;
    std::vector<QString> active;
    // The Undo and Redo items' texts ("Undo Channel 1 streaming level
    // 40 → 52") and whether there is a step to move to with the link up.
    QString undo = QStringLiteral("Undo");
    QString redo = QStringLiteral("Redo");
    bool canUndo = false;
    bool canRedo = false;
  };

  // `preset` is the chosen preset's name; empty for the other items.
  using Chosen = std::function<void(Item item, const QString& preset)>;

  // Fills `menu` (which should be empty): Undo …, Redo …, Save setup as…, Load setup…,
  // Presets ▸ (one checkable item per preset, the active ones checked),
  // Save as preset…, Delete preset…, Remote control (OSC)…, Preferences…, About. What needs
  // the link is
  // disabled without it; Delete preset… needs only a preset.
  static void build(QMenu& menu, const State& state, Chosen onChosen);

  // Checks the presets in `active` and unchecks the others, in a menu
  // `build` filled: the matching presets are known only after it opens.
  static void markActive(QMenu& menu, const std::vector<QString>& active);

  // The item's action in a menu `build` filled (for a preset, the one of
  // that name), or null.
  static QAction* find(const QMenu& menu, Item item, const QString& preset = {});
  static QMenu* presetsMenu(const QMenu& menu);
};

}  // namespace mix
