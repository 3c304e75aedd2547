#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <future>

class QImageReader;
class QPainter;

namespace mix {

// The application's images, named by asset path ("assets/images/x.png") and
// served from the program's resources.
class AssetImage {
public:
  // Image files hold this many pixels per logical unit of their design size;
  // an image drawn "at its natural size" is its pixel size divided by it.
  static constexpr qreal pixelsPerUnit = 8.0;

  static QString resourcePath(const QString& assetPath);
  // The whole file, decoded once and kept; a null image when there is no
  // such asset. Drawing needs none of it: ask for the size with
  // naturalSize(), which reads only the file's header.
  static QImage load(const QString& assetPath);
  static QSizeF naturalSize(const QString& assetPath);

  // The largest rectangle of the image's proportions inside `box`, placed by
  // `alignment` (centred by default).
  static QRectF fitted(QSizeF imageSize, const QRectF& box, Qt::Alignment alignment = Qt::AlignCenter);
  // The same for an asset, from its file's header: where drawFitted() draws
  // it. An empty rectangle when there is no such asset.
  static QRectF fitted(const QString& assetPath, const QRectF& box, Qt::Alignment alignment = Qt::AlignCenter);

  // Begins decoding the file on the thread pool, for its first draw() to
  // take, so that the first paint only scales and draws: the screen's
  // items ask for their images as they are made. Does nothing without a
  // QGuiApplication (Qt's image reader is not to be used before one), for
  // an image decoded or asked for already, and once endPrefetch() has run.
  static void prefetch(const QString& assetPath);
  // After the first paint: lets go of what was prefetched and not drawn
  // (the other state of a toggle, say), and prefetches no more.
  static void endPrefetch();
  // Runs `decode` on one of the two threads that decode ahead, for the
  // screen's images and the window icon's pictures; its image once done, or
  // a null image if it failed. Idle, the threads end after a second: the
  // whole start-up decodes on them, and a thread kept for nothing costs its
  // stack and its own heap arena. A decode no thread has begun by the time
  // its image is asked for (none could start, or both are busy) runs on
  // the asking thread.
  static std::shared_future<QImage> decodeAhead(std::function<QImage()> decode);

  // Every image of the program is a PNG: the reader is told so and asks
  // nobody else. Left to find out, it would load each of Qt's image format
  // plug-ins to ask whether it reads the file.
  static void readAsPng(QImageReader& reader);

  // Draws the image scaled to `target` under the painter's transform. It is
  // scaled down from the high-resolution file with area averaging to the
  // device size first, so small captions stay crisp and free of aliasing.
  // Only those device-sized copies are kept, for the device pixel ratio
  // drawn at last; another ratio makes its own on its first paint.
  static void draw(QPainter& painter, const QString& assetPath, const QRectF& target);
  static void drawFitted(QPainter& painter, const QString& assetPath, const QRectF& box,
                         Qt::Alignment alignment = Qt::AlignCenter);
};

}  // namespace mix
