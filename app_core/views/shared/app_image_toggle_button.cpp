/*
 * Stacks image segments in a column, marks the one at selectedIndex and passes taps on to the
 * caller. setParams() matches the number of segment items to the data, gives them their state and
 * lays them out. Taps, keys and setControlValue() call params_.onTap without an index; the
 * selection moves when the caller hands in new parameters. Callbacks are copied before they run,
 * since the caller may replace params_ from inside them.
 */
#include "app_core/views/shared/app_image_toggle_button.h"

#include <QKeyEvent>
#include <QPainter>

#include "app_core/views/shared/accessibility_events.h"
#include "app_core/views/shared/asset_image.h"
#include "app_core/views/shared/control_keys.h"
#include "app_core/views/shared/focus_ring.h"
#include "app_core/views/shared/tap_surface.h"

namespace mix {

namespace {

QPainterPath roundedSurface(QSizeF size) {
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(0, 0), size), AppImageToggleButton::cornerRadius,
                      AppImageToggleButton::cornerRadius);
  return path;
}

// One segment: square, clipped to the group's rounded surface.
class AppImageButtonItem : public TapSurface {
public:
  explicit AppImageButtonItem(AppImageToggleButton* group) : TapSurface(group), group_(group) {
    // Set once; it reads segmentTap_ at the time of the tap, so setParams() can swap the callback.
    // The copy keeps the function alive if that happens while it runs.
    setOnTap([this] {
      if (auto onTap = segmentTap_) onTap();
    });
  }

  void setParams(const AppImageToggleButtonData& data, bool selected, std::function<void()> onTap) {
    data_ = data;
    selected_ = selected;
    segmentTap_ = std::move(onTap);
    setFill(selected ? onColor : offColor);
    // The selected segment is disabled.
    setTappable(!selected);
    update();
  }

protected:
  QPainterPath surfacePath() const override {
    // The group's outline is shifted by -pos() into this segment's coordinates. The lower of two
    // segments in a group 40 high sits at y 20 and sees the outline moved up by 20, so only its
    // bottom corners are rounded.
    QPainterPath square;
    square.addRect(rect());
    return square.intersected(roundedSurface(group_->size()).translated(-pos()));
  }
  // Smoothing would half cover the pixels of an edge at a fractional height, and the group's
  // surface would show through between neighbouring segments.
  bool antialiasedSurface() const override { return false; }

  void paintContent(QPainter& painter) override {
    const qreal m = AppImageToggleButton::contentMargin;
    const QRectF content = rect().adjusted(m, m, -m, -m);
    // Tracks the left edge still free. In a segment 60 wide the content runs from 2 to 58; an icon
    // 12 wide moves left to 14, which leaves 44 for the caption. Without an icon the caption gets
    // all 56.
    qreal left = content.left();
    if (data_.hasIcon()) {
      const QString& icon = selected_ ? data_.onIcon : data_.offIcon;
      const QSizeF natural = AssetImage::naturalSize(icon);
      AssetImage::draw(painter, icon,
                       QRectF(QPointF(left, content.center().y() - natural.height() / 2), natural));
      left += natural.width();
    }
    const qreal h = AppImageToggleButton::captionHeight;
    const QRectF captionBox(left, content.center().y() - h / 2, content.right() - left, h);
    AssetImage::drawFitted(painter, selected_ ? data_.onImage : data_.offImage, captionBox);
  }

private:
  AppImageToggleButton* group_;
  AppImageToggleButtonData data_;
  bool selected_ = false;
  std::function<void()> segmentTap_;
};

}  // namespace

AppImageToggleButton::AppImageToggleButton(QGraphicsItem* parent) : ViewItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setFlag(ItemIsFocusable);
  ring_ = new FocusRing(this);
}

void AppImageToggleButton::setParams(AppImageToggleButtonParams params) {
  params_ = std::move(params);
  for (const auto& item : params_.items) {
    for (const QString& image : {item.offImage, item.onImage, item.offIcon, item.onIcon}) AssetImage::prefetch(image);
  }
  // Existing segments are reused and only the difference is deleted or added at the end. Deleting
  // a graphics item also takes it out of its parent and scene, so dropping the pointer is all that
  // is left to do.
  while (segments_.size() > params_.items.size()) {
    delete segments_.back();
    segments_.pop_back();
  }
  while (segments_.size() < params_.items.size()) segments_.push_back(new AppImageButtonItem(this));
  // Captures the group and not the callback, so a tap calls the onTap held at that moment.
  auto onTap = [this] {
    if (auto callback = params_.onTap) callback();
  };
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    // An index outside the list, such as -1, matches no segment and leaves them all off and
    // tappable.
    const bool selected = static_cast<int>(i) == params_.selectedIndex;
    static_cast<AppImageButtonItem*>(segments_[i])->setParams(params_.items[i], selected, onTap);
  }
  // Needed here as well as in resized(): a changed number of segments alters their heights
  // although the group's size stays the same.
  layoutSegments();
  const QString value = controlValueText();
  setToolTip(value.isEmpty() ? params_.name : params_.name + QStringLiteral(": ") + value);
  AccessibilityEvents::controlRebuilt(this);
}

void AppImageToggleButton::resized() {
  layoutSegments();
  ring_->setPath(FocusRing::around(rect(), cornerRadius));
}

// With no segments controlMaximum() is 0, which keeps the clamp's bounds in order. An index of -1
// is given as 0 here, while controlValueText() uses the raw index and stays empty.
int AppImageToggleButton::controlValue() const { return std::clamp(params_.selectedIndex, 0, controlMaximum()); }

QString AppImageToggleButton::controlValueText() const { return controlOptionText(params_.selectedIndex); }

QString AppImageToggleButton::controlOptionText(int value) const {
  if (value < 0 || value >= static_cast<int>(params_.items.size())) return {};
  return params_.items[static_cast<std::size_t>(value)].label;
}

void AppImageToggleButton::setControlValue(int value) {
  if (!isEnabled()) return;
  select(std::clamp(value, 0, controlMaximum()));
}

void AppImageToggleButton::select(int index) {
  // A tap on the segment asked for, as the pointer would give: the group is
  // a pair, so any segment but the selected one is the other.
  if (index == params_.selectedIndex || index < 0 || index >= segmentCount()) return;
  if (auto onTap = params_.onTap) onTap();
}

// A move past either end is accepted but does nothing: Up from segment 0 asks select() for -1,
// which it turns down. Space and Enter name no target, so they call onTap without going through
// select().
void AppImageToggleButton::keyPressEvent(QKeyEvent* event) {
  if (const auto move = ControlKeys::columnMove(*event)) {
    event->accept();
    select(controlValue() + *move);
  } else if (ControlKeys::isActivate(*event)) {
    event->accept();
    if (auto onTap = params_.onTap) onTap();
  } else {
    event->ignore();
  }
}

void AppImageToggleButton::focusInEvent(QFocusEvent* event) {
  ring_->focusIn(event->reason());
  ViewItem::focusInEvent(event);
}

void AppImageToggleButton::focusOutEvent(QFocusEvent* event) {
  ring_->focusOut();
  ViewItem::focusOutEvent(event);
}

void AppImageToggleButton::layoutSegments() {
  // Also avoids dividing by zero below. Two segments in a group 40 high get 20 each, at y 0 and
  // 20.
  if (segments_.empty()) return;
  const qreal h = size().height() / static_cast<qreal>(segments_.size());
  for (std::size_t i = 0; i < segments_.size(); ++i)
    segments_[i]->setGeometry(QRectF(0, h * static_cast<qreal>(i), size().width(), h));
}

void AppImageToggleButton::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // The smooth rounded surface lies under the segments, which are clipped to the same outline but
  // drawn without antialiasing.
  painter->fillPath(roundedSurface(size()), TapSurface::offColor);
  painter->restore();
}

}  // namespace mix
