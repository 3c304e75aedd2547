#include "launcher/app_identity.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <iterator>
#include <future>
#include <utility>

#include "app_core/views/shared/asset_image.h"
#include "launcher/app_id.h"

// The icons are built into the screen's static library; this keeps the
// linker from dropping them when nothing else there is used first.
static void initIconsResource() { Q_INIT_RESOURCE(icons); }

namespace mix {

namespace {

constexpr int iconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

struct IconFile {
  QString path;
  QSize size;
};

int area(QSize s) { return s.width() * s.height(); }

// The pictures being decoded on the thread pool, from icon() until the
// window asks for them: the loop makes the window meanwhile.
QHash<QString, std::shared_future<QImage>>& picturesBeingRead() {
  static QHash<QString, std::shared_future<QImage>> reading;
  return reading;
}

// The pictures read, shared by every icon of the program. The window system
// is handed them all when the window is made (Qt does that twice in a row,
// for the application's icon and the window's), and holds its own copy (on
// X11 _NET_WM_ICON), so keeping them decoded, up to 512 x 512, would only
// hold memory: they are let go once the window is shown.
QHash<QString, QPixmap>& readPictures() {
  static QHash<QString, QPixmap> pictures;
  static const bool cleared = [] {
    qAddPostRoutine([] {
      readPictures().clear();
      picturesBeingRead().clear();
    });
    return true;
  }();
  (void)cleared;
  return pictures;
}

QImage readImage(const QString& path) {
  QImageReader reader(path);
  AssetImage::readAsPng(reader);
  return reader.read();
}

void startReading(const QString& path) {
  if (readPictures().contains(path) || picturesBeingRead().contains(path)) return;
  picturesBeingRead().insert(path, AssetImage::decodeAhead([path] { return readImage(path); }));
}

QPixmap readPicture(const QString& path) {
  auto& pictures = readPictures();
  auto it = pictures.constFind(path);
  if (it != pictures.constEnd()) return *it;
  const std::shared_future<QImage> reading = picturesBeingRead().take(path);
  const QPixmap pixmap = QPixmap::fromImage(reading.valid() ? reading.get() : readImage(path));
  if (!pixmap.isNull()) pictures.insert(path, pixmap);
  return pixmap;
}

// The icon's pictures are read from the resources when they are asked for
// and kept only as long as readPictures() says. The picture chosen for a size,
// and its scaling, are those of an icon made from the same files with
// QIcon::addPixmap.
class ResourceIconEngine final : public QIconEngine {
public:
  explicit ResourceIconEngine(QList<IconFile> files) : files_(std::move(files)) {}

  QIconEngine* clone() const override { return new ResourceIconEngine(files_); }
  QString key() const override { return QStringLiteral("mix.ResourceIconEngine"); }
  bool isNull() override { return files_.isEmpty(); }

  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    QList<QSize> sizes;
    if (mode != QIcon::Normal || state != QIcon::Off) return sizes;
    for (const IconFile& f : files_) sizes.append(f.size);
    return sizes;
  }

  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    if (mode != QIcon::Normal) return keptIcon().actualSize(size, mode, state);
    const IconFile* f = bestFor(size);
    return f ? fittedInto(f->size, size) : QSize();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    // Disabled and selected pictures are made by the style; those few go
    // through Qt's own engine (and its cache).
    if (mode != QIcon::Normal) return keptIcon().pixmap(size, 1.0, mode, state);
    const IconFile* f = bestFor(size);
    if (!f) return {};
    // Through QImage: QPixmap's own file loading keeps what it read in the
    // pixmap cache.
    QPixmap pixmap = readPicture(f->path);
    if (pixmap.isNull()) return pixmap;
    const QSize actual = fittedInto(pixmap.size(), size);
    if (pixmap.size() != actual) pixmap = pixmap.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return pixmap;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const QPaintDevice* device = painter->device();
    const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
    painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
  }

private:
  // The smallest picture that covers `size`, else the largest.
  const IconFile* bestFor(QSize size) const {
    const IconFile* best = nullptr;
    const int wanted = area(size);
    for (const IconFile& f : files_) {
      if (!best) {
        best = &f;
        continue;
      }
      const int a = area(f.size), b = area(best->size);
      const int chosen = std::min(a, b) >= wanted ? std::min(a, b) : std::max(a, b);
      if (chosen == a) best = &f;
    }
    return best;
  }

  // Scaled down to fit, never up.
  static QSize fittedInto(QSize actual, QSize size) {
    if (!actual.isNull() && (actual.width() > size.width() || actual.height() > size.height()))
      actual.scale(size, Qt::KeepAspectRatio);
    return actual;
  }

  QIcon keptIcon() const {
    QIcon icon;
    for (const IconFile& f : files_) icon.addFile(f.path, f.size);
    return icon;
  }

  QList<IconFile> files_;
};

QString iconPath(int n) {
  return QStringLiteral(":/assets/icons/hicolor/%1x%1/apps/%2.png").arg(n).arg(QLatin1String(appId));
}

}  // namespace

void AppIdentity::readAhead() {
  initIconsResource();
  // The largest first: it takes longest.
  for (auto n = std::rbegin(iconSizes); n != std::rend(iconSizes); ++n) startReading(iconPath(*n));
}

QIcon AppIdentity::icon() {
  initIconsResource();
  QList<IconFile> files;
  // Read here rather than named to the icon: a size missing from the
  // resources is then missing from the icon too, not a blank entry. Only
  // the files' headers are read.
  for (int n : iconSizes) {
    const QString path = iconPath(n);
    QImageReader reader(path);
    AssetImage::readAsPng(reader);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) continue;
    // Decoded on the thread pool from now on (unless readAhead() began it),
    // beside the window's making, rather than by the loop while the window
    // is shown.
    if (QCoreApplication::instance()) startReading(path);
    files.append({path, size});
  }
  return QIcon(new ResourceIconEngine(std::move(files)));
}

void AppIdentity::releasePictures() {
  readPictures().clear();
  picturesBeingRead().clear();
}

void AppIdentity::apply() {
  applyName();
  QGuiApplication::setWindowIcon(icon());
}

void AppIdentity::applyName() { QGuiApplication::setDesktopFileName(QString::fromLatin1(appId)); }

}  // namespace mix
