#include "launcher/app_identity.h"

#include <QGuiApplication>
#include <QPixmap>

#include "launcher/app_id.h"

// The icons are built into the screen's static library; this keeps the
// linker from dropping them when nothing else there is used first.
static void initIconsResource() { Q_INIT_RESOURCE(icons); }

namespace mix {

namespace {

constexpr int iconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

}  // namespace

QIcon AppIdentity::icon() {
  initIconsResource();
  QIcon icon;
  // Read here rather than named to the icon: a size missing from the
  // resources is then missing from the icon too, not a blank entry.
  for (int n : iconSizes) {
    const QPixmap pixmap(QStringLiteral(":/assets/icons/hicolor/%1x%1/apps/%2.png").arg(n).arg(QLatin1String(appId)));
    if (!pixmap.isNull()) icon.addPixmap(pixmap);
  }
  return icon;
}

void AppIdentity::apply() {
  QGuiApplication::setDesktopFileName(QString::fromLatin1(appId));
  QGuiApplication::setWindowIcon(icon());
}

}  // namespace mix
