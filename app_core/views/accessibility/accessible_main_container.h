#pragma once

#include "app_core/views/accessibility/accessible_item.h"

namespace mix {

class MainContainer;

// The root of the screen: a pane that holds the mixer's nodes and, while
// connecting has failed, the error box as static text before them, so that
// it is the first thing read. Its appearing and going are announced. The
// pane itself has no name and nothing to say: it is looked through, and
// its children are the view's.
class AccessibleMainContainer : public AccessibleItem {
public:
  explicit AccessibleMainContainer(MainContainer* container);

  MainContainer& container() const;

  QAccessible::Role role() const override { return QAccessible::Pane; }
  QString text(QAccessible::Text) const override { return {}; }

  void announceChanges() override;
  bool lookedThrough() const override { return true; }

protected:
  std::vector<QAccessibleInterface*> facets() const override;
  bool holdsNodes() const override { return true; }

private:
  QAccessibleInterface* errorBox_ = nullptr;
  QString told_;
};

}  // namespace mix
