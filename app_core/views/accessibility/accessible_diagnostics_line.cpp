/*
 * Gives the diagnostics line's text as its name and description, and announces differences from
 * the state kept in shown_ and text_. The constructor takes the first copy, and announceChanges()
 * on a valid item replaces it before raising at most one event.
 */
#include "app_core/views/accessibility/accessible_diagnostics_line.h"

#include "app_core/views/app/link_diagnostics_line.h"
#include "app_core/views/shared/accessibility_events.h"

namespace mix {

AccessibleDiagnosticsLine::AccessibleDiagnosticsLine(LinkDiagnosticsLine* line)
    : AccessibleItem(line), shown_(line->shown()), text_(line->text()) {}

const LinkDiagnosticsLine& AccessibleDiagnosticsLine::line() const {
  return *static_cast<const LinkDiagnosticsLine*>(item());
}

QString AccessibleDiagnosticsLine::text(QAccessible::Text t) const {
  if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description)) return {};
  return line().text();
}

void AccessibleDiagnosticsLine::announceChanges() {
  if (!isValid()) return;
  const bool wasShown = shown_;
  const QString was = text_;
  shown_ = line().shown();
  text_ = line().text();
  // Appearing or going outranks a new text, and a text changed while the line stays hidden raises
  // nothing.
  if (shown_ != wasShown) {
    QAccessibleEvent event(item(), shown_ ? QAccessible::ObjectShow : QAccessible::ObjectHide);
    AccessibilityEvents::raise(event);
  } else if (shown_ && text_ != was) {
    QAccessibleEvent event(item(), QAccessible::NameChanged);
    AccessibilityEvents::raise(event);
  }
}

}  // namespace mix
