#pragma once

#include <QBrush>
#include <QFlags>
#include <QRectF>

class QPainter;

namespace mix {

// Antialiased fills of the screen's large static shapes that cost little
// when only a small part of the window is repainted.
//
// A repaint of a few small rectangles (the waveforms and meters, with every
// peak message) clips every item under them to that region, and the raster
// engine still rasterises each path whole, however little of it shows. These
// fills draw the same pixels as QPainter::fillPath of the whole outline, but
// give the engine a path only for the rows of rounded corners (or columns of
// an arrow's tip) and fill the rest as a rectangle, which it cuts to the
// region cheaply. The parts meet on a device pixel edge, so no pixel is
// covered by two of them and no seam shows.
namespace boxfill {

enum Corner { topLeft = 0x1, topRight = 0x2, bottomLeft = 0x4, bottomRight = 0x8 };
Q_DECLARE_FLAGS(Corners, Corner)
constexpr Corners allCorners = Corners(topLeft | topRight | bottomLeft | bottomRight);

// What fillPath of `rect` with the given corners rounded by `radius` (as
// QPainterPath::addRoundedRect rounds them) draws; the painter's render hints
// apply.
void fillRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush,
                     Corners corners = allCorners);

// What fillPath of the pentagon from (left, top) to the tip at (right,
// middle) draws: a rectangle up to `tipStart`, then a point towards the
// right edge.
void fillRightArrow(QPainter& painter, const QRectF& rect, qreal tipStart, const QBrush& brush);

}  // namespace boxfill

}  // namespace mix

Q_DECLARE_OPERATORS_FOR_FLAGS(mix::boxfill::Corners)
