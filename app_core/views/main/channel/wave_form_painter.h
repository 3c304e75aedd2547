#pragma once

#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QTransform>
#include <vector>

#include "app_core/views/main/channel/wave_data_list.h"
#include "app_core/views/main/channel/wave_form_box_outline.h"
#include "app_core/views/main/channel/wave_form_geometry.h"

namespace mix {

// Paints the samples over the box; one brush, only its colour changes.
//
// The bars of one colour are filled as one outline, the union of their
// shapes: the same picture as filling them one by one (they share a colour
// and overlap), without the seams that two partly covered edges leave in
// one pixel, and a few long spans per row instead of one short span per bar.
// The grey slots, right of the write index, come before the blue ones in the
// queue, so grey goes first.
class WaveFormPainter {
public:
  // `device`: the painter's transform to its device, which tells whether the
  // box lies on whole pixels. `list` must outlive the painter.
  WaveFormPainter(QSizeF size, const WaveDataList& list, int scale, const QTransform& device);

  const WaveFormGeometry& geometry() const { return geometry_; }

  // The box from `left` to `right`.
  void paintBox(QPainter& p, double left, double right);
  void paintEmpty(QPainter& p) const;
  // The samples' bars between `left` and `right`.
  void paintSamples(QPainter& p, double left, double right);
  void paintCursor(QPainter& p);

private:
  // Columns from `a` to `b`, between `top` and `bottom` on pixel edges: each
  // pixel column is covered by the share of it between a and b, which is
  // what anti-aliasing would blend it with, so the columns are filled
  // plainly in the colour made that much transparent.
  void fillColumns(QPainter& p, double a, double b, double top, double bottom, const QColor& color) const;

  // As fillColumns() over the full height, for a few columns: one row of
  // pixels, each the colour as far as its column is covered, stretched down
  // the box. Blitting a handful of pixels a row is cheaper than blending
  // each row of each column apart.
  void stretchColumns(QPainter& p, double a, double b, const QColor& color);

  void fill(QPainter& p, const std::vector<Stretch>& stretches, const QColor& color);

  // The union of the bars of slots `first` to `last` between `from` and
  // `to`, into stretches_.
  void stretches(int first, int last, double from, double to);

  QSizeF size_;
  const WaveDataList& list_;
  int n_;
  WaveFormGeometry geometry_;
  BoxOutline box_;
  QTransform device_;
  bool rowsOnPixels_ = false;
  double arcRows_ = 0;
  std::vector<WaveReach> reach_;
  std::vector<Stretch> stretches_;
  QImage row_;
};

}  // namespace mix
