/*
 * Shows a status text in a band, shrunk or cut to fit. The text, the covered flag and the live
 * flag arrive separately, and each change ends in showIfDue(), which weighs all three.
 */
#include "app_core/views/app/link_diagnostics_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "app_core/views/app_fonts.h"
#include "app_core/views/main/text_line.h"
#include "app_core/views/shared/accessibility_events.h"

namespace mix {

LinkDiagnosticsLine::LinkDiagnosticsLine(const Stream<std::string>& texts, QGraphicsItem* parent) : ViewItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  // Hidden from the start because text_ is empty: an empty first text returns early from setText()
  // and would leave the band visible.
  setVisible(false);
  texts_ = texts.listen([this](const std::string& text) { setText(QString::fromStdString(text)); });
}

void LinkDiagnosticsLine::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  showIfDue();
  update();
}

void LinkDiagnosticsLine::setCovered(bool covered) {
  covered_ = covered;
  showIfDue();
}

void LinkDiagnosticsLine::setMixerLive(bool live) {
  live_ = live;
  showIfDue();
}

void LinkDiagnosticsLine::showIfDue() {
  setVisible(!text_.isEmpty() && !covered_ && !live_);
  AccessibilityEvents::textChanged(this);
}

qreal LinkDiagnosticsLine::bandHeight() { return TextLine::lineHeight(fontSize) + 2 * paddingY; }

qreal LinkDiagnosticsLine::fittedFontSize(const QString& text, qreal width) {
  const qreal natural = appTextWidth(text, fontSize);
  if (natural <= width) return fontSize;
  return std::max(minimumFontSize, fontSize * width / natural);
}

void LinkDiagnosticsLine::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->fillRect(rect(), bandColor);
  const QRectF textRect = rect().adjusted(paddingX, 0, -paddingX, 0);
  const qreal size = fittedFontSize(text_, textRect.width());
  // Past the smallest readable size the end is cut off rather than the
  // whole line becoming unreadable.
  QString shown = text_;
  if (appTextWidth(shown, size) > textRect.width()) {
    QFont font = appFont();
    // The metrics measure at the font's own pixel size, so the width is converted to it: size 7
    // with a 14-pixel font gives k = 0.5, doubling the width to elide to.
    const qreal k = size / font.pixelSize();
    shown = QFontMetricsF(font).elidedText(text_, Qt::ElideRight, textRect.width() / k);
  }
  drawAppText(*painter, textRect, Qt::AlignCenter, shown, size, textColor);
}

}  // namespace mix
