#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <array>

// What the matched floor shows: the program's own picture of a linked
// window, taken once, with the parts that change with peak data drawn over
// it as the program draws them (app_core/views/main/channel/ and master/):
// the two waveform boxes, each kept in one image into which only the new
// columns are drawn, the two channel meters and the master meter's two
// rows. The floor's own code, not the program's items: it keeps only what
// a frame needs, so that the floor pays for the drawing and nothing of the
// program's design.
//
// Everything is laid out in the program's design units, on its window of
// 832 × 382 at device pixel ratio 1: k = 2, the design area centred
// vertically, so a design point (x, y) is the window pixel (2 x, 2 y + 14)
// (bench/floor/paint_floor.cpp says where each rectangle comes from).
namespace floor_picture {

// One channel's sample of a peak message, each 0..16383.
struct Sample {
  int positive = 0;
  int negative = 0;
};

// The ring of a waveform box: 112 slots, written left to right, the newest
// in `writeIndex` (-1 before the first), and which of its columns changed
// since the last frame.
class WaveRing {
public:
  static constexpr int slotCount = 112;

  // Writes the next slot; a new sweep (back at slot 0) makes the whole box
  // new, since every other slot turns to the previous sweep's colour.
  void add(Sample sample);

  int writeIndex() const { return writeIndex_; }
  const Sample& at(int slot) const { return samples_[static_cast<std::size_t>(slot)]; }
  // Slots from `firstNew` to writeIndex() were written since the last
  // frame; `whole` when the box must be drawn again from nothing.
  bool changed() const { return whole_ || firstNew_ <= writeIndex_; }
  bool whole() const { return whole_; }
  int firstNew() const { return firstNew_; }
  // The slot the cursor stood after at the last frame.
  int shownIndex() const { return shownIndex_; }
  void framed();

private:
  std::array<Sample, slotCount> samples_{};
  int writeIndex_ = -1;
  int shownIndex_ = -1;
  int firstNew_ = 0;
  bool whole_ = false;
};

class Picture {
public:
  // `window` is the program's picture, 832 × 382; `scales` the full-scale
  // peak of each channel's waveform (its magnification row's value).
  Picture(const QImage& window, std::array<int, 2> scales);

  QSize size() const { return base_.size(); }
  // The full-scale peaks the dump reported; the boxes are drawn again.
  void setScales(std::array<int, 2> scales);

  // One peak message's values.
  void take(const std::array<Sample, 2>& samples, int levelLeft, int levelRight);
  // What changed since the last frame, in window pixels, and draws the new
  // columns into the boxes' images; call once a frame, before paint().
  QRegion frame();
  // Paints `area` of the window.
  void paint(QPainter& p, const QRect& area) const;

  // Window pixels the box of channel `c` covers, and the columns the
  // change from one write index to the next covers (the program's rule:
  // the slotCount written and the cursor that moved, a unit more each side).
  static QRect boxPixels(int channel);
  static QRectF changedColumns(int before, int now);

private:
  struct Meter {
    Sample shown{};
    Sample now{};
  };
  struct Row {
    int shown = 0;
    int now = 0;
    bool clipShown = false;
    bool clipLatched = false;
  };

  void drawColumns(int channel, double left, double right);
  void paintBoxAndCursor(QPainter& p, int channel) const;
  void paintMeter(QPainter& p, int channel) const;
  void paintRow(QPainter& p, int row) const;
  void markMeter(QRegion& changed, int channel);
  void markRow(QRegion& changed, int row);

  QImage base_;  // the window with the live parts drawn empty
  std::array<QImage, 2> boxes_;
  std::array<WaveRing, 2> rings_;
  std::array<int, 2> scales_;
  std::array<Meter, 2> meters_;
  std::array<Row, 2> rows_;
  bool forced_ = false;
  // Where each item lies in the window, looked up by every paint.
  std::array<QRect, 2> boxPixels_, meterPixels_, rowPixels_;
};

}  // namespace floor_picture
