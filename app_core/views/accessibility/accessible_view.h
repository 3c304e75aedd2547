#pragma once

#include <QAccessibleWidget>
#include <QMetaObject>

class QGraphicsView;

namespace mix {

// A graphics view as assistive technologies see it: its children are the
// scene's nodes (AccessibleScene), not the viewport and scroll bars that
// Qt's own interface would list, which know nothing of the items. Moving
// the scene's focus to another control is announced from here.
class AccessibleView : public QAccessibleWidget {
public:
  explicit AccessibleView(QGraphicsView* view);
  ~AccessibleView() override;

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;

private:
  QGraphicsView* view() const;

  QMetaObject::Connection focus_;
};

}  // namespace mix
