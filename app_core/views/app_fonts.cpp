#include "app_core/views/app_fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QResource>

// Resources of a static library are not registered by themselves.
static void initAssetsResource() { Q_INIT_RESOURCE(assets); }

namespace mix {

namespace {

constexpr int referencePixelSize = 100;

// Every text of the screen is set in the regular weight; the bold face the
// captions were drawn with (tools/asset_gen) is not needed at run time.
const char* const fontFiles[] = {
    ":/assets/fonts/texgyreheros-regular.otf",
};

// The font file as the program holds it: stored uncompressed in the
// resources, it is read where it lies rather than copied onto the heap.
QByteArray fontData(const char* file) {
  const QResource resource(QString::fromLatin1(file));
  if (!resource.isValid()) return {};
  if (resource.compressionAlgorithm() != QResource::NoCompression) return resource.uncompressedData();
  return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), static_cast<qsizetype>(resource.size()));
}

}  // namespace

void initAppResources() {
  static const bool done = [] {
    initAssetsResource();
    return true;
  }();
  (void)done;
}

void loadAppFonts() {
  static const bool done = [] {
    initAppResources();
    QString family;
    for (const char* file : fontFiles) {
      const int id = QFontDatabase::addApplicationFontFromData(fontData(file));
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (family.isEmpty() && !families.isEmpty()) family = families.first();
    }
    if (!family.isEmpty()) QFont::insertSubstitution(QString::fromLatin1(appFontFamily), family);
    return true;
  }();
  (void)done;
}

QFont appFont() {
  loadAppFonts();
  QFont font(QString::fromLatin1(appFontFamily));
  font.setPixelSize(referencePixelSize);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

qreal appTextWidth(const QString& text, qreal size) {
  // Not kept in a static: fonts must not outlive the application object.
  const QFontMetricsF metrics(appFont());
  return metrics.horizontalAdvance(text) * size / referencePixelSize;
}

void drawAppText(QPainter& painter, const QRectF& rect, int flags, const QString& text, qreal size,
                 const QColor& color) {
  const qreal k = size / referencePixelSize;
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(appFont());
  painter.setPen(color);
  painter.translate(rect.topLeft());
  painter.scale(k, k);
  painter.drawText(QRectF(0, 0, rect.width() / k, rect.height() / k), flags | Qt::TextSingleLine, text);
  painter.restore();
}

}  // namespace mix
