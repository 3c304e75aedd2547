#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "app_core/providers/compare/compare_session.h"

class QAction;
class QMenu;

namespace mix {

// The A/B and revert items of the mixer's context menu, a group placed
// after the setup items of a menu SetupMenu filled. Like it, they do nothing themselves:
// a chosen item is handed to `onChosen`.
class CompareMenu {
public:
  enum class Item { compareWith, toggle, keepA, keepB, revert };

  struct State {
    // The link is initialised: the settings can be read and sent.
    bool linked = false;
    // The side the interface holds while comparing; none while not.
    std::optional<CompareSide> comparing;
    // What "Revert to" sends, if anything was saved or loaded.
    std::optional<QString> lastSaved;
  };

  using Chosen = std::function<void(Item item)>;

  // Revert to “NAME” (or Revert to last saved, disabled), then Compare
  // with… while not comparing, or Switch to A/B, Keep A and Keep B while
  // comparing. All need the link; reverting waits for the comparison's end.
  static void build(QMenu& menu, const State& state, Chosen onChosen);

  // The item's action in a menu `build` filled, or null.
  static QAction* find(const QMenu& menu, Item item);
};

}  // namespace mix
