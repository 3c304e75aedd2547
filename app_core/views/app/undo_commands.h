#pragma once

#include <QString>

#include "app_core/providers/history/undo_history_service.h"
#include "runtime/reactive/lifetime.h"
#include "runtime/reactive/subscription.h"

namespace mix {

// What the view's Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y and the menu's Undo and
// Redo items do: hand the move to the undo history. The history writes
// what it sent or left alone to the debug log; a refusal (nothing to undo,
// the mixer dimmed) is the item's being disabled, and the keys then do
// nothing.
class UndoCommands {
public:
  explicit UndoCommands(UndoHistoryService& history);

  // "Undo Channel 1 streaming level 40 → 52", or "Undo" when there is no
  // step; whether it can be chosen now.
  QString undoItemText() const;
  QString redoItemText() const;
  bool canUndo() const { return state_.canUndo; }
  bool canRedo() const { return state_.canRedo; }

  void undo();
  void redo();
  // The left button went down (up) on the view: a drag's pauses do not
  // split it.
  void pointerHeld(bool held) { history_.holdGesture(held); }

private:
  UndoHistoryService& history_;
  UndoHistoryService::State state_;
  Subscription states_;
  Lifetime lifetime_;
};

}  // namespace mix
