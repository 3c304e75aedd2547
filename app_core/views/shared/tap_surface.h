#pragma once

#include <QColor>
#include <QPainterPath>
#include <functional>

#include "app_core/views/shared/ink_ripple.h"
#include "app_core/views/shared/view_item.h"

class QVariantAnimation;

namespace mix {

// A flat button surface: an opaque fill whose colour changes are animated,
// the press highlight, the click cursor and a tap callback. A tap is a press
// and a release inside the surface.
class TapSurface : public ViewItem {
public:
  static constexpr int colorMilliseconds = 200;
  static constexpr QColor onColor{0x72, 0x9D, 0xF7};
  static constexpr QColor offColor{0x89, 0x89, 0x89};

  explicit TapSurface(QGraphicsItem* parent = nullptr);

  // The first colour is taken at once, later ones are animated to.
  void setFill(const QColor& color);
  QColor fillColor() const { return current_; }

  // An untappable surface shows no highlight, calls nothing and keeps the
  // default pointer.
  void setTappable(bool tappable);
  bool tappable() const { return tappable_; }
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }

  bool highlighted() const { return ripple_.visible(); }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
  // Where the fill and the highlight go, in this item's coordinates.
  virtual QPainterPath surfacePath() const;
  virtual bool antialiasedSurface() const { return true; }
  virtual void paintContent(QPainter&) {}

  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  bool sceneEvent(QEvent* event) override;

private:
  QColor current_ = offColor;
  bool hasColor_ = false;
  bool tappable_ = true;
  bool pressed_ = false;
  std::function<void()> onTap_;
  QVariantAnimation* fade_ = nullptr;
  InkRipple ripple_;
};

}  // namespace mix
