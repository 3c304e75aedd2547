#include "app_core/views/main/channel/wave_form_box_outline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mix {

BoxOutline::BoxOutline(QSizeF size, double radius)
    : w_(size.width()), h_(size.height()), r_(std::max(0.0, std::min({radius, w_ / 2, h_ / 2}))) {
  // The left corner from its bottom end (x = 0) to its top end (x = r):
  // the same points whatever is drawn, so the pixels along the arc come
  // out alike whether the whole box is drawn or a few of its columns.
  for (int j = 0; j <= arcSegments; ++j) {
    const double angle = std::numbers::pi / 2 * j / arcSegments;
    arcX_[static_cast<std::size_t>(j)] = r_ - r_ * std::cos(angle);
    arcDepth_[static_cast<std::size_t>(j)] = r_ - r_ * std::sin(angle);
  }
}

double BoxOutline::inset(double x) const {
  if (x > w_ - r_) x = w_ - x;  // the right corners mirror the left ones
  else if (x >= r_) return 0;
  if (x <= 0) return r_;
  std::size_t j = 0;
  while (j + 2 <= arcSegments && arcX_[j + 1] < x) ++j;
  const double t = (x - arcX_[j]) / (arcX_[j + 1] - arcX_[j]);
  return arcDepth_[j] + t * (arcDepth_[j + 1] - arcDepth_[j]);
}

void BoxOutline::edge(double a, double b, double depth, bool fromBottom, std::vector<QPointF>& line) const {
  const auto put = [&](double x, double d) {
    const double y = fromBottom ? h_ - d : d;
    const std::size_t n = line.size();
    // Points along one level in a row only lengthen it.
    if (n >= 2 && line[n - 1].y() == y && line[n - 2].y() == y) {
      line[n - 1].setX(x);
      return;
    }
    line.emplace_back(x, y);
  };
  if (clearOfCorners(a, b)) {
    put(a, depth);
    put(b, depth);
    return;
  }
  double px = a, pi = inset(a);
  put(a, std::max(depth, pi));
  // Between two bends the arc is straight: the edge leaves it or meets it
  // where the two cross.
  const auto to = [&](double x, double i) {
    if ((pi - depth) * (i - depth) < 0) put(px + (depth - pi) / (i - pi) * (x - px), depth);
    put(x, std::max(depth, i));
    px = x;
    pi = i;
  };
  for (std::size_t j = 1; j <= arcSegments; ++j) {
    if (arcX_[j] > a && arcX_[j] < b) to(arcX_[j], arcDepth_[j]);
  }
  for (std::size_t j = arcSegments + 1; j-- > 0;) {
    const double x = w_ - arcX_[j];
    if (x > a && x < b) to(x, arcDepth_[j]);
  }
  to(b, inset(b));
}

}  // namespace mix
