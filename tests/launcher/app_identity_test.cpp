// The one application id, and the icon drawn for it: what the desktop is
// told, what the desktop entry says, and the icon files an installer copies,
// which must be what the generator draws today.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSettings>
#include <QTest>

#include "launcher/app_id.h"
#include "launcher/app_identity.h"
#include "launcher/main_window.h"
#include "runtime/scheduling/qt_scheduler.h"
#include "tools/asset_gen/app_icon_art.h"

namespace mix {
namespace {

const QString id = QString::fromLatin1(appId);
const QString root = QStringLiteral(MIXCONTROL_SOURCE_DIR);

QList<QSize> everySize() {
  QList<QSize> sizes;
  for (int n : AppIconArt::pixelSizes) sizes.append(QSize(n, n));
  return sizes;
}

QString pngPath(int n) { return root + QStringLiteral("/assets/icons/hicolor/%1x%1/apps/%2.png").arg(n).arg(id); }

TEST(AppIdentityTest, TheDesktopIsToldTheIdAndTheIconHasEverySize) {
  AppIdentity::apply();
  EXPECT_EQ(QGuiApplication::desktopFileName(), id);
  EXPECT_EQ(QGuiApplication::windowIcon().availableSizes(), everySize());
  EXPECT_EQ(AppIdentity::icon().availableSizes(), everySize());
}

TEST(AppIdentityTest, TheWindowCarriesTheIcon) {
  QtScheduler scheduler;
  Scheduler::setCurrent(&scheduler);
  {
    MainWindow window(scheduler);
    EXPECT_EQ(window.windowIcon().availableSizes(), everySize());
    // The built-in picture, not a scaled neighbour.
    EXPECT_EQ(window.windowIcon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32),
              QImage(pngPath(16)).convertToFormat(QImage::Format_ARGB32));
  }
  Scheduler::setCurrent(nullptr);
}

// The program names only the desktop file before its window; the window,
// once shown, hands the application its icon for the windows after it.
TEST(AppIdentityTest, TheShownWindowGivesTheApplicationItsIcon) {
  QtScheduler scheduler;
  Scheduler::setCurrent(&scheduler);
  AppIdentity::applyName();
  EXPECT_EQ(QGuiApplication::desktopFileName(), id);
  {
    MainWindow window(scheduler);
    window.show();
    EXPECT_EQ(QGuiApplication::windowIcon().availableSizes(), everySize());
    EXPECT_EQ(QGuiApplication::windowIcon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32),
              QImage(pngPath(16)).convertToFormat(QImage::Format_ARGB32));
  }
  Scheduler::setCurrent(nullptr);
}

// The icon reads its pictures when asked rather than keeping them; what it
// gives for any size, listed or not, is what an icon holding the same files
// gives.
TEST(AppIdentityTest, EverySizeIsPickedAndScaledAsAnIconOfTheFilesWould) {
  QIcon files;
  for (int n : AppIconArt::pixelSizes) files.addPixmap(QPixmap::fromImage(QImage(pngPath(n))));
  const QIcon icon = AppIdentity::icon();
  for (int n : {16, 20, 24, 30, 64, 100, 300, 512, 700}) {
    const QSize size(n, n);
    EXPECT_EQ(icon.actualSize(size), files.actualSize(size)) << n;
    EXPECT_EQ(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
              files.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32))
        << n;
  }
  EXPECT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes(QIcon::Disabled).isEmpty());
}

TEST(AppIdentityTest, TheDesktopEntryIsNamedAfterTheIdAndShowsItsIcon) {
  const QString path = root + "/launcher/" + id + ".desktop";
  ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
  QSettings entry(path, QSettings::IniFormat);
  entry.beginGroup(QStringLiteral("Desktop Entry"));
  EXPECT_EQ(entry.value("Icon").toString(), id);
  EXPECT_EQ(entry.value("Type").toString(), QStringLiteral("Application"));
  EXPECT_EQ(entry.value("Exec").toString(), QStringLiteral("mixcontrol"));
  // The window's WM_CLASS instance name, from the program's file name.
  EXPECT_EQ(entry.value("StartupWMClass").toString(), QStringLiteral("mixcontrol"));
}

// Within 2 of each other per channel: the same drawing, allowing for a
// rasteriser that rounds an edge pixel differently.
bool nearlyEqual(const QImage& a, const QImage& b, QString& where) {
  if (a.size() != b.size()) return false;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  for (int py = 0; py < x.height(); ++py)
    for (int px = 0; px < x.width(); ++px) {
      const QColor c = x.pixelColor(px, py), d = y.pixelColor(px, py);
      if (std::abs(c.red() - d.red()) > 2 || std::abs(c.green() - d.green()) > 2 ||
          std::abs(c.blue() - d.blue()) > 2 || std::abs(c.alpha() - d.alpha()) > 2) {
        where = QStringLiteral("(%1, %2): %3 vs %4").arg(px).arg(py).arg(c.name(QColor::HexArgb), d.name(QColor::HexArgb));
        return false;
      }
    }
  return true;
}

class IconFileTest : public ::testing::TestWithParam<int> {};

TEST_P(IconFileTest, IsCommittedAsTheGeneratorDrawsIt) {
  const int n = GetParam();
  const QImage file(pngPath(n));
  ASSERT_FALSE(file.isNull()) << pngPath(n).toStdString() << " (run build/bin/asset-gen assets)";
  EXPECT_EQ(file.size(), QSize(n, n));
  QString where;
  EXPECT_TRUE(nearlyEqual(file, AppIconArt::render(n), where))
      << n << "px differs from the generator at " << where.toStdString() << " (run build/bin/asset-gen assets)";
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconFileTest, ::testing::ValuesIn(AppIconArt::pixelSizes));

// What a person sees, at the smallest size and large ones: a tile with a
// transparent corner, grey fader grooves, light caps and one lit cap. The
// drawing is on a 16-unit grid, so at these sizes the middles of units,
// where the probes are, have the shapes' own colours.
class IconPictureTest : public ::testing::TestWithParam<int> {};

TEST_P(IconPictureTest, ShowsATileWithThreeFaders) {
  const int n = GetParam();
  const QImage icon = QImage(pngPath(n)).convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(icon.isNull());
  const auto at = [&](double ux, double uy) { return icon.pixelColor(int(ux * n / 16), int(uy * n / 16)); };
  EXPECT_LT(at(0, 0).alpha(), 32) << "rounded corner";
  EXPECT_EQ(at(1.5, 8.5), QColor(0x3C, 0x46, 0x56)) << "tile";
  EXPECT_EQ(at(4.5, 5.5), QColor(0x89, 0x89, 0x89)) << "groove of the left fader";
  EXPECT_EQ(at(4.5, 10.5), QColor(0xF2, 0xF2, 0xF2)) << "cap of the left fader";
  EXPECT_EQ(at(8.5, 5.5), QColor(0x72, 0x9D, 0xF7)) << "lit cap of the middle fader";
  EXPECT_EQ(at(12.5, 8.5), QColor(0xF2, 0xF2, 0xF2)) << "cap of the right fader";
  EXPECT_EQ(at(12.5, 11.5), QColor(0x89, 0x89, 0x89)) << "groove of the right fader";
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconPictureTest, ::testing::Values(16, 32, 256));

TEST(IconFileTest, TheScalableIconIsTheGeneratorsDrawing) {
  QFile svg(root + "/assets/icons/hicolor/scalable/apps/" + id + ".svg");
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly)) << svg.fileName().toStdString();
  EXPECT_EQ(svg.readAll().toStdString(), AppIconArt::svg().toStdString()) << "run build/bin/asset-gen assets";
}

}  // namespace
}  // namespace mix
