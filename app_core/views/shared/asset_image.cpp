#include "app_core/views/shared/asset_image.h"

#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QThreadPool>
#include <atomic>
#include <cmath>
#include <future>
#include <memory>

#include "app_core/views/app_fonts.h"

namespace mix {

namespace {

struct ScaledKey {
  QString path;
  QSize size;
  bool operator==(const ScaledKey&) const = default;
};

size_t qHash(const ScaledKey& key, size_t seed = 0) { return qHashMulti(seed, key.path, key.size.width(), key.size.height()); }

// The screen draws a few dozen images at one scale; the bound only guards
// against a window that is resized again and again.
constexpr qsizetype maxScaledEntries = 512;

// The files hold eight times the pixels a window of scale 1 shows. What is
// kept is what the screen draws: each image at the device size it is drawn
// at, for the device pixel ratio drawn at last. A file is decoded whole only
// to make those, and then let go, unless it was asked for whole (load()).
struct Store {
  QHash<QString, QImage> whole;
  QHash<QString, QSize> pixelSizes;
  QHash<ScaledKey, QImage> scaled;
  qreal scaledRatio = 0;
  // Being decoded or decoded on the thread pool, until drawn.
  QHash<QString, std::shared_future<QImage>> prefetched;
  bool prefetching = true;
};

Store& store() {
  static Store s;
  return s;
}

QImage decode(const QString& assetPath) {
  initAppResources();
  QImage image;
  if (!assetPath.isEmpty()) {
    QImageReader reader(AssetImage::resourcePath(assetPath));
    AssetImage::readAsPng(reader);
    image = reader.read();
  }
  if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return image;
}

// The same into `room`, an image of the file's size and format that the
// caller made: the pixels are then allocated by the caller's thread. What
// a decoding thread allocates stays resident in that thread's own heap
// arena after it is freed (the C library does not trim the top of such an
// arena), some 2 MB for the screen's images.
QImage decodeInto(const QString& assetPath, QImage room) {
  QImageReader reader(AssetImage::resourcePath(assetPath));
  AssetImage::readAsPng(reader);
  if (!reader.read(&room)) return QImage();
  room.convertTo(QImage::Format_ARGB32_Premultiplied);
  return room;
}

// The prefetched decode of the file, waited for; null when there is none.
QImage takePrefetched(const QString& assetPath) {
  const std::shared_future<QImage> decoding = store().prefetched.take(assetPath);
  return decoding.valid() ? decoding.get() : QImage();
}

// From the file's header; (0, 0) when there is no such asset.
QSize pixelSize(const QString& assetPath) {
  Store& s = store();
  auto it = s.pixelSizes.constFind(assetPath);
  if (it != s.pixelSizes.constEnd()) return *it;
  QSize size(0, 0);
  if (!assetPath.isEmpty()) {
    initAppResources();
    QImageReader reader(AssetImage::resourcePath(assetPath));
    AssetImage::readAsPng(reader);
    const QSize read = reader.size();
    if (read.isValid()) size = read;
  }
  s.pixelSizes.insert(assetPath, size);
  return size;
}

}  // namespace

QString AssetImage::resourcePath(const QString& assetPath) { return QStringLiteral(":/") + assetPath; }

void AssetImage::readAsPng(QImageReader& reader) {
  reader.setFormat("PNG");
  reader.setAutoDetectImageFormat(false);
}

namespace {

QThreadPool& decoders() {
  static QThreadPool pool;
  static const bool made = [] {
    pool.setMaxThreadCount(2);
    pool.setExpiryTimeout(1000);
    // A decode still running when the application goes (a second start
    // that hands over at once) ends before what it uses of Qt goes.
    qAddPostRoutine([] { pool.waitForDone(); });
    return true;
  }();
  (void)made;
  return pool;
}

// A decode that threw is answered with a null image, as a failed read is.
QImage decodeOrNull(const std::function<QImage()>& decode) {
  try {
    return decode();
  } catch (...) {
    return QImage();
  }
}

}  // namespace

// Whoever comes first decodes: a thread of the pool, or the taker itself
// when no thread has begun it by then. Qt's pool only warns when a thread
// cannot start and keeps the task for it, which would leave the taker
// waiting for good.
std::shared_future<QImage> AssetImage::decodeAhead(std::function<QImage()> decode) {
  struct Job {
    std::function<QImage()> decode;
    std::atomic<bool> begun{false};
    std::promise<QImage> decoded;
  };
  auto job = std::make_shared<Job>();
  job->decode = std::move(decode);
  std::shared_future<QImage> pooled = job->decoded.get_future().share();
  decoders().start([job] {
    if (job->begun.exchange(true)) return;
    job->decoded.set_value(decodeOrNull(job->decode));
  });
  return std::async(std::launch::deferred, [job, pooled] {
           if (!job->begun.exchange(true)) return decodeOrNull(job->decode);
           return pooled.get();
         })
      .share();
}

void AssetImage::prefetch(const QString& assetPath) {
  Store& s = store();
  if (!s.prefetching || assetPath.isEmpty() || s.whole.contains(assetPath) || s.prefetched.contains(assetPath)) return;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  initAppResources();
  QImageReader header(resourcePath(assetPath));
  readAsPng(header);
  const QSize size = header.size();
  const QImage::Format format = header.imageFormat();
  if (!size.isValid() || format == QImage::Format_Invalid) return;
  s.prefetched.insert(assetPath, decodeAhead([assetPath, room = QImage(size, format)]() mutable {
    return decodeInto(assetPath, std::move(room));
  }));
}

void AssetImage::endPrefetch() {
  Store& s = store();
  s.prefetching = false;
  s.prefetched.clear();
}

QImage AssetImage::load(const QString& assetPath) {
  Store& s = store();
  auto it = s.whole.constFind(assetPath);
  if (it != s.whole.constEnd()) return *it;
  QImage image = takePrefetched(assetPath);
  if (image.isNull()) image = decode(assetPath);
  s.whole.insert(assetPath, image);
  return image;
}

QSizeF AssetImage::naturalSize(const QString& assetPath) { return QSizeF(pixelSize(assetPath)) / pixelsPerUnit; }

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
  const QSize full = pixelSize(assetPath);
  if (full.isEmpty()) return;
  const QTransform t = painter.deviceTransform();
  const qreal sx = std::hypot(t.m11(), t.m12());
  const qreal sy = std::hypot(t.m21(), t.m22());
  const QSize deviceSize(qMax(1, qRound(target.width() * sx)), qMax(1, qRound(target.height() * sy)));
  const bool smaller = deviceSize.width() < full.width() || deviceSize.height() < full.height();
  Store& s = store();
  // A window moved to a screen of another scale draws everything anew at
  // that scale: what the old one needed goes.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
  if (ratio != s.scaledRatio) {
    s.scaled.clear();
    s.scaledRatio = ratio;
  }
  const ScaledKey key{assetPath, smaller ? deviceSize : full};
  auto it = s.scaled.constFind(key);
  if (it == s.scaled.constEnd()) {
    QImage original = s.whole.value(assetPath);
    if (original.isNull()) original = takePrefetched(assetPath);
    if (original.isNull()) original = decode(assetPath);
    if (original.isNull()) return;
    if (s.scaled.size() >= maxScaledEntries) s.scaled.clear();
    // Scaled down from the high-resolution file with area averaging, so
    // small captions stay crisp and free of aliasing; drawn as they are
    // when the device shows every pixel of the file.
    it = s.scaled.insert(key, smaller ? original.scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                      : original);
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, *it);
  painter.restore();
}

QRectF AssetImage::fitted(const QString& assetPath, const QRectF& box, Qt::Alignment alignment) {
  return fitted(QSizeF(pixelSize(assetPath)), box, alignment);
}

void AssetImage::drawFitted(QPainter& painter, const QString& assetPath, const QRectF& box,
                            Qt::Alignment alignment) {
  draw(painter, assetPath, fitted(assetPath, box, alignment));
}

}  // namespace mix
