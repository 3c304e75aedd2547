/*
 * Draws one line of text in the application font inside the item's box. A setter stores its value
 * and calls update(); paint() then reads the stored members, so nothing is drawn directly.
 */
#include "app_core/views/main/text_line.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app_core/views/app_fonts.h"
#include "app_core/views/shared/accessibility_events.h"

namespace mix {

TextLine::TextLine(qreal fontSize, QColor color, QGraphicsItem* parent)
    : ViewItem(parent), fontSize_(fontSize), color_(color) {
  setAcceptedMouseButtons(Qt::NoButton);
}

void TextLine::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  update();
  AccessibilityEvents::textChanged(this);
}

void TextLine::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

// Measured on each call: a font kept in a static would outlive the
// application object.
qreal TextLine::lineHeight(qreal fontSize) {
  // Scales the height measured at the font's own pixel size: a height of 24 at pixel size 20 gives
  // 12 for fontSize 10. It needs appFont() to be sized in pixels, as pixelSize() is -1 for a font
  // sized in points.
  const QFont font = appFont();
  return QFontMetricsF(font).height() * fontSize / font.pixelSize();
}

void TextLine::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (text_.isEmpty()) return;
  drawAppText(*painter, rect(), static_cast<int>(alignment_), text_, fontSize_, color_);
}

}  // namespace mix
