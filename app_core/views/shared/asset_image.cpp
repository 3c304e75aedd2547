#include "app_core/views/shared/asset_image.h"

#include <QHash>
#include <QPainter>
#include <cmath>

#include "app_core/views/app_fonts.h"

namespace mix {

namespace {

struct ScaledKey {
  QString path;
  QSize size;
  bool operator==(const ScaledKey&) const = default;
};

size_t qHash(const ScaledKey& key, size_t seed = 0) { return qHashMulti(seed, key.path, key.size.width(), key.size.height()); }

// The screen draws a few dozen images at one or two scales; the bound only
// guards against a window that is resized again and again.
constexpr qsizetype maxScaledEntries = 512;

QHash<QString, QImage>& originals() {
  static QHash<QString, QImage> cache;
  return cache;
}

QHash<ScaledKey, QImage>& scaledImages() {
  static QHash<ScaledKey, QImage> cache;
  return cache;
}

}  // namespace

QString AssetImage::resourcePath(const QString& assetPath) { return QStringLiteral(":/") + assetPath; }

QImage AssetImage::load(const QString& assetPath) {
  auto& cache = originals();
  auto it = cache.constFind(assetPath);
  if (it != cache.constEnd()) return *it;
  initAppResources();
  QImage image;
  if (!assetPath.isEmpty()) image.load(resourcePath(assetPath));
  if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  cache.insert(assetPath, image);
  return image;
}

QSizeF AssetImage::naturalSize(const QString& assetPath) {
  const QImage image = load(assetPath);
  return QSizeF(image.size()) / pixelsPerUnit;
}

QRectF AssetImage::fitted(QSizeF imageSize, const QRectF& box, Qt::Alignment alignment) {
  if (imageSize.isEmpty() || box.isEmpty()) return QRectF(box.topLeft(), QSizeF(0, 0));
  const QSizeF size = imageSize.scaled(box.size(), Qt::KeepAspectRatio);
  qreal x = box.left() + (box.width() - size.width()) / 2;
  qreal y = box.top() + (box.height() - size.height()) / 2;
  if (alignment & Qt::AlignLeft) x = box.left();
  if (alignment & Qt::AlignRight) x = box.right() - size.width();
  if (alignment & Qt::AlignTop) y = box.top();
  if (alignment & Qt::AlignBottom) y = box.bottom() - size.height();
  return QRectF(QPointF(x, y), size);
}

void AssetImage::draw(QPainter& painter, const QString& assetPath, const QRectF& target) {
  if (target.isEmpty()) return;
  const QImage original = load(assetPath);
  if (original.isNull()) return;
  const QTransform t = painter.deviceTransform();
  const qreal sx = std::hypot(t.m11(), t.m12());
  const qreal sy = std::hypot(t.m21(), t.m22());
  const QSize deviceSize(qMax(1, qRound(target.width() * sx)), qMax(1, qRound(target.height() * sy)));
  QImage source = original;
  if (deviceSize.width() < original.width() || deviceSize.height() < original.height()) {
    auto& cache = scaledImages();
    const ScaledKey key{assetPath, deviceSize};
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
      if (cache.size() >= maxScaledEntries) cache.clear();
      it = cache.insert(key, original.scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    source = *it;
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, source);
  painter.restore();
}

void AssetImage::drawFitted(QPainter& painter, const QString& assetPath, const QRectF& box,
                            Qt::Alignment alignment) {
  const QImage image = load(assetPath);
  if (image.isNull()) return;
  draw(painter, assetPath, fitted(QSizeF(image.size()), box, alignment));
}

}  // namespace mix
