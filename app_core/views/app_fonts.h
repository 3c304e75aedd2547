#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace mix {

// The family every text of the screen asks for.
inline constexpr const char* appFontFamily = "HelveticaNeueLTStd";

// Registers the program's resources (images, fonts) and maps the screen's
// family name to the bundled font. Idempotent; call before the first paint.
void loadAppFonts();

// Only the resources; what the image loader needs.
void initAppResources();

// The screen's font at a large reference size, unhinted, so that its metrics
// scale linearly to the fractional sizes of the design (5.5, 7, ...).
QFont appFont();

// Width of one line of text at `size` logical units.
qreal appTextWidth(const QString& text, qreal size);

// Draws one line of text at `size` logical units into `rect` with Qt alignment
// `flags`. The glyphs are drawn under the painter's transform, so a scaled
// view renders them at device resolution.
void drawAppText(QPainter& painter, const QRectF& rect, int flags, const QString& text, qreal size,
                 const QColor& color);

}  // namespace mix
