#pragma once

#include <QAccessibleWidget>
#include <QMetaObject>
#include <vector>

class QGraphicsView;

namespace mix {

// A graphics view as assistive technologies see it: a pane named after the
// mixer it shows ("KR-7 mixer") whose children are the scene's nodes
// (AccessibleScene), not the viewport and scroll bars that Qt's own
// interface would list, which know nothing of the items; a node that is
// looked through (the root container) lends it its children. Moving the
// scene's focus to another control is announced from here.
class AccessibleView : public QAccessibleWidget {
public:
  explicit AccessibleView(QGraphicsView* view);
  ~AccessibleView() override;

  QString text(QAccessible::Text t) const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;

private:
  QGraphicsView* view() const;
  std::vector<QAccessibleInterface*> children() const;

  QMetaObject::Connection focus_;
};

}  // namespace mix
