#include "tools/asset_gen/app_icon_art.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <vector>

namespace mix {

namespace {

// Laid out on a 16-unit grid with whole-unit edges, so the smallest icon
// has sharp faders and the larger ones are exact multiples of it.
constexpr double grid = 16;

struct Shape {
  QRectF rect;
  double radius;
  QColor color;
};

// The screen's own colours: the channel block, the dial grey, the accent
// of a selected control.
const QColor tile(0x3C, 0x46, 0x56);
const QColor groove(0x89, 0x89, 0x89);
const QColor cap(0xF2, 0xF2, 0xF2);
const QColor accent(0x72, 0x9D, 0xF7);

std::vector<Shape> shapes() {
  std::vector<Shape> list{{QRectF(0, 0, 16, 16), 3, tile}};
  // Three faders at different heights: the middle one is lit and highest.
  const double centres[] = {4, 8, 12};
  const double capTops[] = {9, 4, 7};
  for (double x : centres) list.push_back({QRectF(x - 1, 3, 2, 10), 1, groove});
  for (int i = 0; i < 3; ++i) list.push_back({QRectF(centres[i] - 2, capTops[i], 4, 2), 0.5, i == 1 ? accent : cap});
  return list;
}

}  // namespace

QImage AppIconArt::render(int pixels) {
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(pixels / grid, pixels / grid);
  p.setPen(Qt::NoPen);
  for (const Shape& s : shapes()) {
    p.setBrush(s.color);
    p.drawRoundedRect(s.rect, s.radius, s.radius);
  }
  p.end();
  return image;
}

QByteArray AppIconArt::svg() {
  QByteArray out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" viewBox=\"0 0 16 16\">\n";
  for (const Shape& s : shapes()) {
    out += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\"/>\n")
               .arg(s.rect.x())
               .arg(s.rect.y())
               .arg(s.rect.width())
               .arg(s.rect.height())
               .arg(s.radius)
               .arg(s.color.name())
               .toUtf8();
  }
  out += "</svg>\n";
  return out;
}

}  // namespace mix
