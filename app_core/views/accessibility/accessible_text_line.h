#pragma once

#include <QString>

#include "app_core/views/accessibility/accessible_item.h"

namespace mix {

class TextLine;

// A line of text the screen shows (the program's version, the interface's
// firmware version) as static text. Only a line with text is in the tree;
// its appearing, going and changing are announced.
class AccessibleTextLine : public AccessibleItem {
public:
  explicit AccessibleTextLine(TextLine* line);

  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QString text(QAccessible::Text t) const override;

  void announceChanges() override;

private:
  const TextLine& line() const;

  QString text_;
};

}  // namespace mix
