/*
 * Renders a graphics scene into an image and judges the result, either against a stored PNG or at
 * single points. A test ends the running animations, renders, and passes the image to the checks,
 * using one scale for rendering and for looking up points. matchesReference() either rewrites the
 * reference or compares with it, and its failed comparisons share one exit that also writes out
 * the actual picture.
 */
#include "support/screen/scene_picture.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QPainter>
#include <cmath>
#include <cstdlib>

namespace mix::test {

namespace {

// A channel differing by more than this counts the pixel as changed...
constexpr int channelTolerance = 24;
// ...and at most this share of the pixels may change (glyph edges).
constexpr double changedShare = 0.002;

QString referencePath(const QString& name, const PictureRules& rules) {
  // A variable that is set but empty counts as unset, so the built-in folder is used in both
  // cases.
  QByteArray root = qgetenv("MIXCONTROL_SOURCE_DIR");
  if (root.isEmpty()) root = MIXCONTROL_SOURCE_DIR;
  return QDir(QString::fromLocal8Bit(root))
      .filePath(QStringLiteral("tests/%1/reference/%2.png").arg(QLatin1String(rules.suite), name));
}

bool channelsDiffer(QRgb a, QRgb r, bool compareAlpha) {
  // A channel off by exactly 24 still matches; one off by 25 makes the pixel count as changed.
  return std::abs(qRed(a) - qRed(r)) > channelTolerance || std::abs(qGreen(a) - qGreen(r)) > channelTolerance ||
         std::abs(qBlue(a) - qBlue(r)) > channelTolerance ||
         (compareAlpha && std::abs(qAlpha(a) - qAlpha(r)) > channelTolerance);
}

}  // namespace

QImage renderScene(QGraphicsScene& scene, const QRectF& source, qreal scale, const QColor& background) {
  QImage image(QSize(qRound(source.width() * scale), qRound(source.height() * scale)),
               QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so the fill must come before any painting.
  image.fill(background);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())), source, Qt::IgnoreAspectRatio);
  painter.end();
  return image;
}

void finishAnimations(QGraphicsScene& scene) {
  for (QGraphicsItem* item : scene.items()) {
    // Null for plain items, which are no QObjects and so cannot have animations as children.
    QGraphicsObject* object = item->toGraphicsObject();
    if (!object) continue;
    for (QAbstractAnimation* animation : object->findChildren<QAbstractAnimation*>()) {
      // Moving to the end makes the animation apply its final value and stop; paused and stopped
      // ones stay as they are.
      if (animation->state() == QAbstractAnimation::Running) animation->setCurrentTime(animation->totalDuration());
    }
  }
}

QColor pixelAt(const QImage& image, QPointF point, qreal scale) {
  // Rounding down picks the pixel that contains the point: 8.25 at scale 2 gives 16.5, which lies
  // in pixel 16.
  const QPoint p(static_cast<int>(std::floor(point.x() * scale)), static_cast<int>(std::floor(point.y() * scale)));
  return image.pixelColor(p);
}

::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected, int tolerance) {
  const bool near = std::abs(actual.red() - expected.red()) <= tolerance &&
                    std::abs(actual.green() - expected.green()) <= tolerance &&
                    std::abs(actual.blue() - expected.blue()) <= tolerance;
  if (near) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "colour " << actual.name().toStdString() << ", expected "
                                       << expected.name().toStdString();
}

::testing::AssertionResult matchesReference(const QImage& image, const QString& name, const PictureRules& rules) {
  const QString path = referencePath(name, rules);
  // ARGB32 makes each pixel one QRgb with plain, not premultiplied, channels, which the scan line
  // casts below rely on.
  const QImage actual = image.convertToFormat(QImage::Format_ARGB32);
  if (qgetenv("MIXCONTROL_UPDATE_REFERENCES") == "1") {
    QDir().mkpath(QFileInfo(path).path());
    if (!actual.save(path)) return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
    return ::testing::AssertionSuccess();
  }
  const QImage reference = QImage(path).convertToFormat(QImage::Format_ARGB32);
  auto fail = [&](const std::string& why) {
    const QString folder = QStringLiteral("%1_actual").arg(QLatin1String(rules.suite));
    QDir().mkpath(folder);
    const QString out = QDir::current().filePath(QStringLiteral("%1/%2.png").arg(folder, name));
    actual.save(out);
    return ::testing::AssertionFailure() << name.toStdString() << ": " << why << " (actual picture: "
                                         << out.toStdString() << ")";
  };
  if (reference.isNull()) return fail("no reference picture " + path.toStdString());
  // Equal sizes let one x and y index both images.
  if (reference.size() != actual.size()) return fail("size differs from the reference");
  qint64 changed = 0;
  for (int y = 0; y < actual.height(); ++y) {
    const QRgb* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
    const QRgb* r = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
    for (int x = 0; x < actual.width(); ++x) {
      if (channelsDiffer(a[x], r[x], rules.compareAlpha)) ++changed;
    }
  }
  // In a picture of 240 × 120 = 28800 pixels, 57 changed ones (0.00198) pass and 58 (0.00201)
  // fail.
  const double share = static_cast<double>(changed) / (static_cast<double>(actual.width()) * actual.height());
  if (share > changedShare) return fail(std::to_string(changed) + " pixels differ from the reference");
  return ::testing::AssertionSuccess();
}

}  // namespace mix::test
