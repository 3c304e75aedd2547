#pragma once

#include <QColor>
#include <QString>
#include <string>

#include "app_core/views/shared/view_item.h"
#include "runtime/reactive/stream.h"
#include "runtime/reactive/subscription.h"

namespace mix {

// Why the mixer is not live, as one line of light text on a dark
// translucent band across the design area. Drawn over the dimmed mixer and
// not dimmed itself, so it stays readable; hidden while the text is empty,
// while the connection-error box covers it, and while the mixer is live (a
// source that has not yet withdrawn its text is out of date by then).
class LinkDiagnosticsLine : public ViewItem {
public:
  static constexpr qreal fontSize = 9;
  // Smallest size a long text is shrunk to before it is elided.
  static constexpr qreal minimumFontSize = 7;
  static constexpr qreal paddingX = 8, paddingY = 3;
  static inline const QColor bandColor{0, 0, 0, 200};
  static inline const QColor textColor{0xF2, 0xF2, 0xF2};

  // Listens to `texts` for as long as it lives; an empty text hides it.
  LinkDiagnosticsLine(const Stream<std::string>& texts, QGraphicsItem* parent);

  const QString& text() const { return text_; }
  // Whether the band is drawn now.
  bool shown() const { return isVisible(); }
  // Set while the error box is up: the box has the final word.
  void setCovered(bool covered);
  void setMixerLive(bool live);

  // The band's height, for whoever places it.
  static qreal bandHeight();
  // The size the text is drawn at within `width`.
  static qreal fittedFontSize(const QString& text, qreal width);

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
  void setText(const QString& text);
  void showIfDue();

  QString text_;
  bool covered_ = false;
  bool live_ = false;
  Subscription texts_;
};

}  // namespace mix
