/*
 * Gives a text line's current text as its accessible name, and compares it with the text last told
 * to decide which event to raise.
 */
#include "app_core/views/accessibility/accessible_text_line.h"

#include "app_core/views/main/text_line.h"
#include "app_core/views/shared/accessibility_events.h"

namespace mix {

AccessibleTextLine::AccessibleTextLine(TextLine* line) : AccessibleItem(line), text_(line->text()) {}

const TextLine& AccessibleTextLine::line() const { return *static_cast<const TextLine*>(item()); }

QString AccessibleTextLine::text(QAccessible::Text t) const {
  if (!isValid() || t != QAccessible::Name) return {};
  return line().text();
}

void AccessibleTextLine::announceChanges() {
  if (!isValid()) return;
  const QString was = text_;
  // Stored before anything is raised, so a repeated call with the same text raises nothing. From
  // empty to "1.2" is a show, from "1.2" to "1.3" a name change.
  text_ = line().text();
  if (text_ == was) return;
  if (was.isEmpty() || text_.isEmpty()) {
    QAccessibleEvent event(item(), text_.isEmpty() ? QAccessible::ObjectHide : QAccessible::ObjectShow);
    AccessibilityEvents::raise(event);
  } else {
    QAccessibleEvent event(item(), QAccessible::NameChanged);
    AccessibilityEvents::raise(event);
  }
}

}  // namespace mix
