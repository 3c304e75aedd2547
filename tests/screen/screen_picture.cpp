/*
 * Draws a scene into an image and judges that image by single colours or against a stored PNG.
 * finishAnimations has to run before renderScreen, or a fade is caught halfway. The scale given to
 * renderScreen must also go to pixelAt, since both turn logical units into pixels with it.
 * matchesReference either compares or, when an environment variable asks for it, writes the PNG it
 * would have compared with.
 */
#include "screen/screen_picture.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QPainter>
#include <cmath>
#include <cstdlib>

namespace mix::testing {

namespace {

// A channel differing by more than this counts the pixel as changed...
constexpr int channelTolerance = 24;
// ...and at most this share of the pixels may change.
constexpr double changedShare = 0.002;

QString referencePath(const QString& name) {
  return QDir(QStringLiteral(MIXCONTROL_SOURCE_DIR)).filePath(QStringLiteral("tests/screen/reference/%1.png").arg(name));
}

}  // namespace

QImage renderScreen(QGraphicsScene& scene, const QRectF& source, qreal scale) {
  // Sizes are rounded to whole pixels: a source 100.3 units wide at scale 2 gives 201 pixels. The
  // drawing below ignores the aspect ratio, so the source is stretched by that fraction and leaves
  // no black edge.
  QImage image(QSize(qRound(source.width() * scale), qRound(source.height() * scale)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())), source, Qt::IgnoreAspectRatio);
  painter.end();
  return image;
}

void finishAnimations(QGraphicsScene& scene) {
  for (QGraphicsItem* item : scene.items()) {
    QGraphicsObject* object = item->toGraphicsObject();
    // Plain items are not QObjects, so they cannot have animations as children.
    if (!object) continue;
    for (QAbstractAnimation* animation : object->findChildren<QAbstractAnimation*>()) {
      // Stopped animations are left alone, because setting their time would still apply an end
      // value to the property.
      if (animation->state() == QAbstractAnimation::Running) animation->setCurrentTime(animation->totalDuration());
    }
  }
}

QColor pixelAt(const QImage& image, QPointF point, qreal scale) {
  // Floor picks the pixel that contains the point: x = 3.7 at scale 2 is 7.4, so pixel 7.
  return image.pixelColor(QPoint(static_cast<int>(std::floor(point.x() * scale)), static_cast<int>(std::floor(point.y() * scale))));
}

::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected, int tolerance) {
  // Alpha takes no part in the comparison.
  if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance &&
      std::abs(actual.blue() - expected.blue()) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "colour " << actual.name().toStdString() << ", expected "
                                       << expected.name().toStdString();
}

::testing::AssertionResult matchesReference(const QImage& image, const QString& name) {
  const QString path = referencePath(name);
  // Both pictures are brought to ARGB32, so that the scan lines can be read as QRgb below.
  const QImage actual = image.convertToFormat(QImage::Format_ARGB32);
  // Update mode returns before the comparison, so a run with it set checks nothing about the
  // picture.
  if (qgetenv("MIXCONTROL_UPDATE_REFERENCES") == "1") {
    QDir().mkpath(QFileInfo(path).path());
    if (!actual.save(path)) return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
    return ::testing::AssertionSuccess();
  }
  auto fail = [&](const std::string& why) {
    QDir().mkpath(QStringLiteral("screen_actual"));
    const QString out = QDir::current().filePath(QStringLiteral("screen_actual/%1.png").arg(name));
    actual.save(out);
    return ::testing::AssertionFailure() << name.toStdString() << ": " << why << " (actual picture: " << out.toStdString()
                                         << ")";
  };
  // A file that cannot be loaded gives a null image, which stays null through the conversion and
  // is reported next.
  const QImage reference = QImage(path).convertToFormat(QImage::Format_ARGB32);
  if (reference.isNull()) return fail("no reference picture " + path.toStdString());
  if (reference.size() != actual.size()) return fail("size differs from the reference");
  qint64 changed = 0;
  for (int y = 0; y < actual.height(); ++y) {
    const QRgb* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
    const QRgb* r = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
    for (int x = 0; x < actual.width(); ++x) {
      // A pixel counts once however many channels differ, and a difference of exactly 24 still
      // passes.
      if (std::abs(qRed(a[x]) - qRed(r[x])) > channelTolerance || std::abs(qGreen(a[x]) - qGreen(r[x])) > channelTolerance ||
          std::abs(qBlue(a[x]) - qBlue(r[x])) > channelTolerance)
        ++changed;
    }
  }
  // For 832 × 382 = 317824 pixels the limit is 635.6, so 635 changed pixels pass and 636 fail.
  const double share = static_cast<double>(changed) / (static_cast<double>(actual.width()) * actual.height());
  if (share > changedShare) return fail(std::to_string(changed) + " pixels differ from the reference");
  return ::testing::AssertionSuccess();
}

}  // namespace mix::testing
