#include "app_core/views/accessibility/accessible_main_container.h"

#include "app_core/views/accessibility/accessible_scene.h"
#include "app_core/views/app/main_container.h"
#include "app_core/views/shared/accessibility_events.h"

namespace mix {

namespace {

// The connection-error box: its whole text is its name, so that a screen
// reader speaks the advice with the heading.
class ErrorBox : public AccessibleFacet {
public:
  explicit ErrorBox(AccessibleMainContainer* owner) : AccessibleFacet(owner) {}

  MainContainer& container() const { return static_cast<AccessibleMainContainer*>(owner_)->container(); }

  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QString text(QAccessible::Text t) const override {
    if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description)) return {};
    return container().errorMessage();
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.invisible = container().errorMessage().isEmpty();
    return s;
  }
  QRect rect() const override {
    if (!isValid()) return {};
    // The box's rectangle is in the container's parent's coordinates.
    const MainContainer& c = container();
    return AccessibleScene::screenRect(&c, c.mapRectFromParent(c.errorBoxRect()));
  }
};

}  // namespace

AccessibleMainContainer::AccessibleMainContainer(MainContainer* container)
    : AccessibleItem(container), told_(container->errorMessage()) {
  errorBox_ = adopt(new ErrorBox(this));
}

MainContainer& AccessibleMainContainer::container() const { return *static_cast<MainContainer*>(item()); }

std::vector<QAccessibleInterface*> AccessibleMainContainer::facets() const {
  if (!isValid() || container().errorMessage().isEmpty()) return {};
  return {errorBox_};
}

void AccessibleMainContainer::announceChanges() {
  if (!isValid()) return;
  const QString was = told_;
  told_ = container().errorMessage();
  if (told_ == was) return;
  if (was.isEmpty() || told_.isEmpty()) {
    QAccessibleEvent event(errorBox_, told_.isEmpty() ? QAccessible::ObjectHide : QAccessible::ObjectShow);
    AccessibilityEvents::raise(event);
  } else {
    QAccessibleEvent event(errorBox_, QAccessible::NameChanged);
    AccessibilityEvents::raise(event);
  }
  // Comes up over the mixer without focus: an alert, so that it is spoken
  // whatever the screen reader is reading.
  if (!told_.isEmpty()) {
    QAccessibleEvent alert(errorBox_, QAccessible::Alert);
    AccessibilityEvents::raise(alert);
  }
}

}  // namespace mix
