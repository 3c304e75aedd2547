/*
 * Keeps two waveform boxes, two channel meters and two level rows current over a fixed base
 * picture, touching only what new values change. take() stores samples and levels, frame() redraws
 * the changed columns in an image per box and returns the window pixels to repaint, and paint()
 * composes an area from the base, those images and the meter and row values. They run in that
 * order, because frame() turns the new values into the shown ones that paint() draws. Geometry is
 * in design units of two pixels, with design y 0 at window pixel 14.
 */
#include "bench/floor/floor_picture.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace floor_picture {

namespace {

// Design units to window pixels (see the header).
const QTransform toWindow(2, 0, 0, 2, 0, 14);

// The waveform box of channel c (main/channel/: the strip's waveform
// cell, the visualizer container, the box inside it), and its drawing.
constexpr double boxLeft = 55.5, boxTop = 27.5, boxWidth = 136.5, boxHeight = 37, boxRadius = 1.5;
constexpr double stripPitch = 51;  // one channel strip and its gap
constexpr double step = boxWidth / WaveRing::slotCount;
constexpr double centreY = boxHeight / 2;
const QColor boxColor(0x00, 0x00, 0x00);
const QColor currentSweepColor(0x72, 0x9D, 0xF7);
const QColor previousSweepColor(0x5F, 0x5F, 0x5F);
const QColor cursorColor(0xFF, 0xFF, 0xFF);

// The channel meter left of each box, its bars lit from scale to the next
// row's scale in the headroom band at each end.
constexpr double meterLeft = 51, meterTop = 23.5, meterWidth = 3, meterHeight = 45, meterRadius = 0.5;
constexpr double headroom = 4, centreLineWidth = 0.25;
const QColor meterBarColor(0x72, 0x9D, 0xF7);

// The master meter's two rows (main/master/: the dial area's level meter,
// after the selector, spaced evenly; the rows below the scale), each a
// caption, the bar and the clip strip.
constexpr double rowGap = (32 - 2 - 5.5 - 2 * 7.5) / 6;
constexpr double rowLeft = 3 + 194 + (150 - 50 - 90) / 3.0 + 50 + (150 - 50 - 90) / 3.0;
constexpr double rowWidth = 90, rowHeight = 7.5;
constexpr double barLeft = 6, barWidth = 79, stripLeft = 85, stripWidth = 2, indicatorLeft = 82, indicatorWidth = 8;
constexpr double greenShare = 5.0 / 7.0, fullScaleLevel = 126.0;
constexpr int clipLevel = 127;
const QColor unlitGreen(0x2C, 0x68, 0x1A), unlitAmber(0x66, 0x54, 0x18);
const QColor litGreen(0x76, 0xFA, 0x4E), litAmber(0xF6, 0xCD, 0x48);
const QColor darkClip(0x5D, 0x0E, 0x07), litClip(0xEB, 0x32, 0x23);

// rowGap is 9.5 / 6, about 1.58, so row 0 starts at 146.25 and row 1 at about 156.92.
double rowTop(int row) { return 130 + 6 + 3 * rowGap + 5.5 + row * (rowHeight + 2 * rowGap); }

QRectF boxRect(int channel) { return {boxLeft, boxTop + stripPitch * channel, boxWidth, boxHeight}; }
QRectF meterRect(int channel) { return {meterLeft, meterTop + stripPitch * channel, meterWidth, meterHeight}; }
QRectF rowRect(int row) { return {rowLeft, rowTop(row), rowWidth, rowHeight}; }

// Rounds outward, so pixels that a shape covers only in part count too. Box 0 maps exactly, to x
// 111, y 69, 273 wide and 74 high.
QRect pixels(const QRectF& design) { return toWindow.mapRect(design).toAlignedRect(); }

// An empty range gives 0 instead of a division by zero; meterBars() relies on this for its
// scale-to-scale term.
double share(int v, double lo, double hi) { return lo >= hi ? 0.0 : std::clamp((v - lo) / (hi - lo), 0.0, 1.0); }

// How far up (down) from the centre line a channel meter's bar reaches.
struct MeterBars {
  QRectF upper, lower;
};
MeterBars meterBars(Sample s, int scale) {
  const double h2 = meterHeight / 2;
  // b is 4 / 22.5, about 0.18. The second share below comes out as 0, so a sample at full scale
  // reaches 22.5 - 4 = 18.5 units and the headroom stays dark.
  const double b = std::clamp(headroom / h2, 0.0, 1.0);
  // Row 0 is the least magnified and is its own next row: no headroom band.
  const auto total = [&](int v) { return share(v, 0, scale) * (1 - b) + share(v, scale, scale) * b; };
  const double up = total(s.positive), down = total(s.negative);
  // Each bar starts 0.1 past the centre line, on the other bar's side, and is half a unit wider
  // than the meter; fillCut() trims the width.
  return {QRectF(0, h2 + 0.1 - h2 * up, meterWidth + 0.5, h2 * up), QRectF(0, h2 - 0.1, meterWidth + 0.5, h2 * down)};
}

// Where the lit part of a master row's bar ends, from the bar's left.
double litExtent(int level) {
  // The green zone is about 56.4 units. Level 63 gives 39.5, all green; level 90 just fills the
  // green, and 127 stops at the full 79.
  const double zone = barWidth * greenShare, lit = barWidth * level / fullScaleLevel;
  const double green = std::max(0.0, std::min(zone, lit));
  const double amber = std::max(0.0, std::min(barWidth - zone, lit - green));
  return std::max(green, amber > 0 ? zone + amber : 0);
}

// Fills `r` cut to the rounded box: through the box's outline only where
// it reaches into a corner's square, a plain fill everywhere else (a path
// clip is many times dearer).
void fillCut(QPainter& p, const QRectF& r, const QColor& colour, const QRectF& box, double radius) {
  const QRectF cut = r & box;
  if (cut.isEmpty()) return;
  // A full-height column in the middle of a box is near an end but not near a side, so it takes
  // the plain fill.
  const bool nearSide = cut.left() < box.left() + radius || cut.right() > box.right() - radius;
  const bool nearEnd = cut.top() < box.top() + radius || cut.bottom() > box.bottom() - radius;
  if (nearSide && nearEnd) {
    QPainterPath rounded;
    rounded.addRoundedRect(box, radius, radius);
    p.save();
    p.setClipPath(rounded, Qt::IntersectClip);
    p.fillRect(cut, colour);
    p.restore();
  } else {
    p.fillRect(cut, colour);
  }
}

}  // namespace

void WaveRing::add(Sample sample) {
  const int next = (writeIndex_ + 1) % slotCount;
  // Back at slot 0 after an earlier sample, a new sweep begins and the older columns change
  // colour, so the whole box is due. A first sample, with the index still negative, is no wrap.
  if (next == 0 && writeIndex_ >= 0) whole_ = true;
  if (next < firstNew_) firstNew_ = next;
  writeIndex_ = next;
  samples_[static_cast<std::size_t>(next)] = sample;
}

void WaveRing::framed() {
  whole_ = false;
  shownIndex_ = writeIndex_;
  firstNew_ = writeIndex_ + 1;
}

Picture::Picture(const QImage& window, std::array<int, 2> scales)
    : base_(window.convertToFormat(QImage::Format_RGB32)), scales_(scales) {
  // The empty boxes, the empty meters and the unlit rows go into the base once, which leaves
  // paint() only the lit parts to add.
  QPainter p(&base_);
  p.setRenderHint(QPainter::Antialiasing);
  p.setTransform(toWindow);
  for (int c = 0; c < 2; ++c) {
    QPainterPath box;
    box.addRoundedRect(boxRect(c), boxRadius, boxRadius);
    p.fillPath(box, boxColor);
    QPainterPath meter;
    meter.addRoundedRect(meterRect(c), meterRadius, meterRadius);
    p.fillPath(meter, boxColor);
  }
  for (int r = 0; r < 2; ++r) {
    const QRectF row = rowRect(r);
    const double x = row.left() + barLeft, zone = barWidth * greenShare;
    p.fillRect(QRectF(x, row.top(), zone, rowHeight), unlitGreen);
    p.fillRect(QRectF(x + zone, row.top(), barWidth - zone, rowHeight), unlitAmber);
    p.fillRect(QRectF(row.left() + stripLeft, row.top(), stripWidth, rowHeight), darkClip);
  }
  // base_ is read as a source from here on, so its painter has to be finished.
  p.end();
  for (std::size_t i = 0; i < 2; ++i) {
    const int n = static_cast<int>(i);
    boxPixels_[i] = boxPixels(n);
    meterPixels_[i] = pixels(meterRect(n));
    rowPixels_[i] = pixels(rowRect(n));
  }
  for (int c = 0; c < 2; ++c) {
    // The copy brings along the window's own pixels around the rounded corners.
    boxes_[static_cast<std::size_t>(c)] = base_.copy(boxPixels(c));
    drawColumns(c, -1, boxWidth + 1);
  }
}

void Picture::setScales(std::array<int, 2> scales) {
  if (scales == scales_) return;
  scales_ = scales;
  // Redrawn here because frame() draws only columns with new samples, while a new scale changes
  // the height of old ones as well.
  for (int c = 0; c < 2; ++c) drawColumns(c, -1, boxWidth + 1);
  // The meters' bars too, at the next frame.
  for (Meter& m : meters_) m.shown = Sample{-1, -1};
  forced_ = true;
}

QRect Picture::boxPixels(int channel) { return pixels(boxRect(channel)); }

QRectF Picture::changedColumns(int before, int now) {
  // With before 3 and now 5, columns 4 and 5 are new and the span runs from 4 * step - 1.5 to 6 *
  // step + 1.5. The margins take in the old cursor, centred on 4 * step, and the new one on 6 *
  // step. A wrap would put right before left, so frame() uses the whole box then.
  const double left = (before + 1) * step - 1.5, right = (now + 1) * step + 1.5;
  return QRectF(left, 0, right - left, boxHeight) & QRectF(0, 0, boxWidth, boxHeight);
}

// May run several times before a frame: the rings take in each sample, while meters and rows keep
// just the newest.
void Picture::take(const std::array<Sample, 2>& samples, int levelLeft, int levelRight) {
  for (std::size_t c = 0; c < 2; ++c) {
    rings_[c].add(samples[c]);
    meters_[c].now = samples[c];
  }
  rows_[0].now = levelLeft;
  rows_[1].now = levelRight;
  for (Row& row : rows_) {
    // A lower level does not clear the latch, so a peak that falls between two frames still
    // reaches the clip strip.
    if (row.now >= clipLevel) row.clipLatched = true;
  }
}

QRegion Picture::frame() {
  QRegion changed;
  if (forced_) {
    // The union of two QRects is their bounding rectangle, so box and meter are returned as one.
    for (int c = 0; c < 2; ++c) changed += boxPixels(c) | pixels(meterRect(c));
    forced_ = false;
  }
  for (int c = 0; c < 2; ++c) {
    WaveRing& ring = rings_[static_cast<std::size_t>(c)];
    if (ring.changed()) {
      const QRectF columns = ring.whole() ? QRectF(0, 0, boxWidth, boxHeight)
                                          : changedColumns(ring.shownIndex(), ring.writeIndex());
      drawColumns(c, columns.left(), columns.right());
      changed += pixels(columns.translated(boxRect(c).topLeft())) & boxPixels(c);
      // Comes after the drawing, which still needs the old shown index.
      ring.framed();
    }
    markMeter(changed, c);
  }
  for (int r = 0; r < 2; ++r) markRow(changed, r);
  return changed;
}

void Picture::drawColumns(int channel, double left, double right) {
  const auto c = static_cast<std::size_t>(channel);
  QImage& image = boxes_[c];
  const WaveRing& ring = rings_[c];
  // The image's origin is the box's corner, which lies on a whole window pixel, so scaling alone
  // maps box units to it.
  const QTransform toImage = QTransform::fromScale(2, 2);
  const QRect area = toImage.mapRect(QRectF(left, 0, right - left, boxHeight)).toAlignedRect() & image.rect();
  if (area.isEmpty()) return;
  QPainter p(&image);
  // Without the clip, columns that reach past the area would be blended a second time over their
  // own antialiased edges there.
  p.setClipRect(area);
  // The empty box first, as the kept picture has it.
  p.drawImage(area.topLeft(), base_, area.translated(boxPixels(channel).topLeft()));
  p.setTransform(toImage);
  p.setRenderHint(QPainter::Antialiasing);
  const double width = step + 0.5;
  // Columns are half a unit wider than their step, so one that starts left of the area can still
  // reach into it.
  const int first = std::max(0, static_cast<int>(std::floor((left - width) / step)));
  const int last = std::min(WaveRing::slotCount - 1, static_cast<int>(std::ceil(right / step)));
  const QRectF box(0, 0, boxWidth, boxHeight);
  // The lower bound of 1 avoids dividing by a scale of 0, where the clamps below give 0 and only
  // the centre strip shows. Scales must not be negative, since std::clamp needs its bounds in
  // order.
  const double perPeak = 1.0 / std::max(scales_[c], 1);
  for (int k = first; k <= last; ++k) {
    const Sample& s = ring.at(k);
    const double u = std::clamp(s.positive, 0, scales_[c]) * perPeak;
    const double d = std::clamp(s.negative, 0, scales_[c]) * perPeak;
    // The bar up, the bar down and the centre strip, as one span.
    const double top = std::min(centreY + 0.1 - centreY * u, centreY - 0.35);
    // centreY is 18.5: a silent sample spans 18.15 to 18.65, one pixel high, and one at full scale
    // both ways spans 0.1 to 36.9.
    const double bottom = std::max(centreY - 0.1 + centreY * d, centreY + 0.15);
    // With the write index at 5, slots 0 to 5 take the current sweep's colour and those from 6 on
    // the previous one's.
    fillCut(p, QRectF(step * k, top, width, bottom - top), k <= ring.writeIndex() ? currentSweepColor : previousSweepColor,
            box, boxRadius);
  }
}

void Picture::markMeter(QRegion& changed, int channel) {
  Meter& m = meters_[static_cast<std::size_t>(channel)];
  // After setScales() the shown values are -1, which no sample of 0 or more equals, so the new
  // ones are still taken over.
  if (m.now.positive == m.shown.positive && m.now.negative == m.shown.negative) return;
  const int scale = scales_[static_cast<std::size_t>(channel)];
  const MeterBars was = meterBars(m.shown, scale), is = meterBars(m.now, scale);
  const QRectF meter = meterRect(channel);
  const auto band = [&](double a, double b) {
    if (a == b) return;
    // An end that moves from 10 to 7 marks 6 to 11; the extra unit on each side covers antialiased
    // edges.
    const QRectF r(0, std::min(a, b) - 1, meterWidth, std::abs(b - a) + 2);
    changed += pixels((r & QRectF(0, 0, meterWidth, meterHeight)).translated(meter.topLeft()));
  };
  band(was.upper.top(), is.upper.top());
  band(was.lower.bottom(), is.lower.bottom());
  m.shown = m.now;
}

void Picture::markRow(QRegion& changed, int row) {
  Row& r = rows_[static_cast<std::size_t>(row)];
  const QRectF at = rowRect(row);
  // Checked ahead of the level's early return, because the latch can differ from what is shown
  // while the level does not.
  if (r.clipLatched != r.clipShown) {
    changed += pixels(QRectF(at.left() + indicatorLeft, at.top(), indicatorWidth, rowHeight));
    r.clipShown = r.clipLatched;
  }
  if (r.now == r.shown) return;
  const double was = litExtent(r.shown), is = litExtent(r.now);
  const QRectF band(barLeft + std::min(was, is) - 1, 0, std::abs(is - was) + 2, rowHeight);
  changed += pixels((band & QRectF(0, 0, rowWidth, rowHeight)).translated(at.topLeft()));
  r.shown = r.now;
}

// The painter must arrive in window pixels: the base is drawn under its transform as it stands,
// while the parts replace that transform outright.
void Picture::paint(QPainter& p, const QRect& area) const {
  p.save();
  p.setClipRect(area);
  p.drawImage(area.topLeft(), base_, area);
  for (int c = 0; c < 2; ++c) {
    if (area.intersects(boxPixels_[static_cast<std::size_t>(c)])) paintBoxAndCursor(p, c);
    if (area.intersects(meterPixels_[static_cast<std::size_t>(c)])) paintMeter(p, c);
  }
  for (int r = 0; r < 2; ++r) {
    if (area.intersects(rowPixels_[static_cast<std::size_t>(r)])) paintRow(p, r);
  }
  p.restore();
}

void Picture::paintBoxAndCursor(QPainter& p, int channel) const {
  const auto c = static_cast<std::size_t>(channel);
  p.setTransform(QTransform());
  p.drawImage(boxPixels_[c].topLeft(), boxes_[c]);
  const int w = rings_[c].writeIndex();
  // The cursor is painted over the box image and not into it, so no column has to be restored when
  // it moves. It is centred on the newest column's right end, and sits at the left edge before the
  // first sample.
  const double x = w < 0 ? 0 : w * step + step - 0.5;
  p.setTransform(toWindow);
  p.setRenderHint(QPainter::Antialiasing);
  fillCut(p, QRectF(x, 0, 1, boxHeight).translated(boxRect(channel).topLeft()), cursorColor, boxRect(channel),
          boxRadius);
}

void Picture::paintMeter(QPainter& p, int channel) const {
  const auto c = static_cast<std::size_t>(channel);
  const QRectF meter = meterRect(channel);
  p.setTransform(QTransform(toWindow).translate(meter.left(), meter.top()));
  p.setRenderHint(QPainter::Antialiasing);
  const MeterBars bars = meterBars(meters_[c].shown, scales_[c]);
  const QRectF own(0, 0, meterWidth, meterHeight);
  fillCut(p, bars.upper, meterBarColor, own, meterRadius);
  fillCut(p, bars.lower, meterBarColor, own, meterRadius);
  // The line comes last, to stay visible over the two bars where they meet.
  p.setPen(QPen(boxColor, centreLineWidth));
  p.drawLine(QLineF(0, meterHeight / 2, meterWidth, meterHeight / 2));
}

void Picture::paintRow(QPainter& p, int row) const {
  const Row& r = rows_[static_cast<std::size_t>(row)];
  const QRectF at = rowRect(row);
  p.setTransform(QTransform(toWindow).translate(at.left(), at.top()));
  const double zone = barWidth * greenShare, lit = barWidth * r.shown / fullScaleLevel;
  const double green = std::max(0.0, std::min(zone, lit));
  const double amber = std::max(0.0, std::min(barWidth - zone, lit - green));
  // The unlit colours are in the base already, so only the lit lengths are filled.
  if (green > 0) p.fillRect(QRectF(barLeft, 0, green, rowHeight), litGreen);
  if (amber > 0) p.fillRect(QRectF(barLeft + zone, 0, amber, rowHeight), litAmber);
  p.fillRect(QRectF(stripLeft, 0, stripWidth, rowHeight), darkClip);
  if (r.clipShown) {
    // 82 + (8 - 2) / 2 = 85, which is stripLeft, so the lit strip covers the dark one exactly.
    p.fillRect(QRectF(indicatorLeft + (indicatorWidth - stripWidth) / 2, 0, stripWidth, rowHeight), litClip);
  }
}

}  // namespace floor_picture
