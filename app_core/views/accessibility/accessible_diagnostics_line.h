#pragma once

#include "app_core/views/accessibility/accessible_item.h"

namespace mix {

class LinkDiagnosticsLine;

// The line that says why the mixer is not live, as static text. Only a
// shown line is in the tree; its appearing, going and changing are
// announced.
class AccessibleDiagnosticsLine : public AccessibleItem {
public:
  explicit AccessibleDiagnosticsLine(LinkDiagnosticsLine* line);

  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QString text(QAccessible::Text t) const override;

  void announceChanges() override;

private:
  const LinkDiagnosticsLine& line() const;

  bool shown_ = false;
  QString text_;
};

}  // namespace mix
