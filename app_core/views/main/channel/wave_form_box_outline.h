#pragma once

#include <QPointF>
#include <QSizeF>
#include <array>
#include <cstddef>
#include <vector>

namespace mix {

// Columns from `a` to `b` filled between one top and one bottom edge.
struct Stretch {
  double a = 0;
  double b = 0;
  double top = 0;
  double bottom = 0;
};

// The rounded box's outline as a polyline, and shapes cut to it.
//
// The anti-aliased clip path that cutting needs is dear: the raster engine
// fills a mask of the whole box for it and then blends every span through
// the mask. Everything drawn here is a run of columns between a top and a
// bottom edge, so it is cut by lowering its edges onto the corner arcs
// instead, and filled as one polygon.
class BoxOutline {
public:
  BoxOutline(QSizeF size, double radius);

  double radius() const { return r_; }

  // Whether columns from `a` to `b` stay clear of the corners.
  bool clearOfCorners(double a, double b) const { return a >= r_ && b <= w_ - r_; }

  // The polygons of `stretches`, left to right, cut to the box: the top
  // edge left to right, then the bottom edge back. A gap between two
  // stretches starts a new polygon.
  template <class Fill>
  void outline(const std::vector<Stretch>& stretches, Fill fill) {
    top_.clear();
    bottom_.clear();
    // Two points a stretch along each edge, and the arcs' bends.
    const std::size_t most = 2 * stretches.size() + 4 * arcSegments + 8;
    top_.reserve(2 * most);
    bottom_.reserve(most);
    for (std::size_t i = 0; i < stretches.size(); ++i) {
      const Stretch& s = stretches[i];
      if (i > 0 && stretches[i - 1].b != s.a) flush(fill);
      if (clearOfCorners(s.a, s.b)) {
        level(top_, s.a, s.b, s.top);
        level(bottom_, s.a, s.b, s.bottom);
      } else {
        edge(s.a, s.b, s.top, false, top_);
        edge(s.a, s.b, h_ - s.bottom, true, bottom_);
      }
    }
    flush(fill);
  }

private:
  static constexpr int arcSegments = 4;

  // How far the box's edge lies inside the top (and the bottom) at x.
  double inset(double x) const;

  // Appends a level stretch of an edge from `a` to `b`, where the edge so far
  // ends at `a`.
  static void level(std::vector<QPointF>& line, double a, double b, double y) {
    const std::size_t n = line.size();
    if (n > 0 && line[n - 1].y() == y) {
      // The same level goes on.
      if (n > 1 && line[n - 2].y() == y) line[n - 1].setX(b);
      else line.emplace_back(b, y);
      return;
    }
    line.emplace_back(a, y);
    line.emplace_back(b, y);
  }

  // Appends the edge `depth` in from the top (or the bottom) over the
  // columns from `a` to `b`, lowered onto the box's edge where that is
  // deeper.
  void edge(double a, double b, double depth, bool fromBottom, std::vector<QPointF>& line) const;

  template <class Fill>
  void flush(Fill fill) {
    if (!top_.empty()) {
      top_.insert(top_.end(), bottom_.rbegin(), bottom_.rend());
      fill(top_.data(), static_cast<int>(top_.size()));
    }
    top_.clear();
    bottom_.clear();
  }

  double w_;
  double h_;
  double r_;
  std::array<double, arcSegments + 1> arcX_{};
  std::array<double, arcSegments + 1> arcDepth_{};
  std::vector<QPointF> top_;
  std::vector<QPointF> bottom_;
};

}  // namespace mix
