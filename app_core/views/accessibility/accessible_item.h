#pragma once

#include <QAccessibleObject>
#include <vector>

class QGraphicsObject;

namespace mix {

// The interface of one node of the scene (see AccessibleScene): its place
// in the tree, its box on the screen and the states every node shares.
// Qt's cache keeps it while the item lives.
class AccessibleItem : public QAccessibleObject {
public:
  explicit AccessibleItem(QGraphicsObject* item);
  ~AccessibleItem() override;

  QGraphicsObject* item() const;

  QWindow* window() const override;
  QRect rect() const override;
  QAccessibleInterface* parent() const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessible::State state() const override;

  // Raises the events for what changed since it was last called (or since
  // the interface was made); called after the item was rebuilt.
  virtual void announceChanges() {}

  // Whether the node is left out of the tree, its children listed in its
  // place as its parent's (the root container, a pane with nothing to say).
  virtual bool lookedThrough() const { return false; }

protected:
  // Parts that are no items of their own (a selector's segments, a meter's
  // sides, the error box) come first among the children.
  virtual std::vector<QAccessibleInterface*> facets() const { return {}; }
  // Whether the nodes below the item are its children (a container's).
  virtual bool holdsNodes() const { return false; }

  // Registers a part with Qt's cache; it goes with this interface.
  template <class T>
  T* adopt(T* facet) {
    facetIds_.push_back(QAccessible::registerAccessibleInterface(facet));
    return facet;
  }
  // Removes an adopted part again.
  void release(QAccessibleInterface* facet);

private:
  std::vector<QAccessibleInterface*> children() const;

  std::vector<QAccessible::Id> facetIds_;
};

// A part of a node that is no item of its own: it lives inside its owner's
// box and has no children.
class AccessibleFacet : public QAccessibleInterface {
public:
  explicit AccessibleFacet(AccessibleItem* owner) : owner_(owner) {}

  bool isValid() const override { return owner_->isValid(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return owner_->window(); }
  QRect rect() const override { return owner_->rect(); }
  QAccessibleInterface* parent() const override { return owner_->lookedThrough() ? owner_->parent() : owner_; }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}

protected:
  AccessibleItem* owner_;
};

}  // namespace mix
