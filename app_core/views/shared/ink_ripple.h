#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <functional>

class QObject;
class QPainter;
class QPainterPath;
class QVariantAnimation;

namespace mix {

// The press highlight of a button surface: a translucent disc that spreads
// from the pointer over the surface while it is held and fades out after the
// release, like the platform's ink ripple.
class InkRipple {
public:
  static constexpr int spreadMilliseconds = 225;
  static constexpr int fadeMilliseconds = 200;
  static constexpr double maxAlpha = 0.25;

  // `owner` parents the animations; `onFrame` asks for a repaint.
  InkRipple(QObject* owner, std::function<void()> onFrame);

  void press(QPointF at, const QRectF& bounds);
  void release();

  bool visible() const { return phase_ != Phase::idle; }
  void paint(QPainter& painter, const QPainterPath& clip) const;

private:
  enum class Phase { idle, held, fading };

  Phase phase_ = Phase::idle;
  QPointF centre_;
  double maxRadius_ = 0;
  QVariantAnimation* spread_ = nullptr;
  QVariantAnimation* fade_ = nullptr;
};

}  // namespace mix
