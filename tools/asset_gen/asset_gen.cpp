// Draws every picture under assets/images/ and the application's icons under
// assets/icons/ from code, so the images can be changed and redrawn here
// rather than edited by hand:
//   build/bin/asset-gen assets
// Each image holds 8 pixels per logical unit of the size it is drawn at on
// screen, enough for a sharp picture at a window scale of 3.

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <functional>
#include <vector>

#include "launcher/app_id.h"
#include "tools/asset_gen/app_icon_art.h"

namespace {

// Both main, for canvas sizes, and captionFont, for text heights, scale by this, so lettering
// keeps its proportion to the canvas when it changes. A 150 × 7.5 unit caption comes out at 1200 ×
// 60 pixels.
constexpr double pixelsPerUnit = 8.0;
const QColor white(0xFF, 0xFF, 0xFF);
// Captions of unselected segments are a touch dimmer than selected ones.
const QColor dimmed(0xE4, 0xE4, 0xE4);

// Set by loadFonts and read by captionFont. It must be set before assets() runs, not just before
// drawing, because productName and logo measure their text while the list is being built.
QString fontFamily;

struct Asset {
  QString name;
  QSizeF size;  // logical units; 0 width: as wide as the drawing needs
  // The size passed in is the canvas in pixels, not in logical units, and the painter carries no
  // scale, so a drawing has to work out its own proportions.
  std::function<void(QPainter&, QSizeF)> draw;
};

// The size is rounded to whole pixels: 6.2 units give 49.6, so 50. Tracking is a percentage of the
// normal letter spacing, and 100 leaves the font's own spacing alone.
QFont captionFont(double sizeUnits, bool bold, double tracking = 100) {
  QFont font(fontFamily);
  font.setPixelSize(qRound(sizeUnits * pixelsPerUnit));
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferNoHinting);
  if (tracking != 100) font.setLetterSpacing(QFont::PercentageSpacing, tracking);
  return font;
}

// One or more centred lines of text, the cap height of the block centred in
// the canvas.
void drawLines(QPainter& p, QSizeF canvas, const QStringList& lines, const QFont& font, const QColor& color,
               Qt::Alignment align = Qt::AlignHCenter, double lineGap = 1.35) {
  const QFontMetricsF m(font);
  const double cap = m.capHeight();
  const double lineHeight = cap * lineGap;
  // The first line counts with its cap height alone and each further line adds one step, so two
  // lines at the default gap take 2.35 cap heights. Descenders are not counted.
  const double block = cap + lineHeight * (lines.size() - 1);
  // drawText places text by its baseline, hence the extra cap height below the block's top. On a
  // canvas 124 high with a cap height of 35, two lines make a block of 82.25, and the baselines
  // fall at 55.875 and 103.125, with 20.875 free above and below.
  double baseline = (canvas.height() - block) / 2 + cap;
  p.setFont(font);
  p.setPen(color);
  for (const QString& line : lines) {
    const double w = m.horizontalAdvance(line);
    double x = (canvas.width() - w) / 2;
    if (align & Qt::AlignLeft) x = 0;
    if (align & Qt::AlignRight) x = canvas.width() - w;
    p.drawText(QPointF(x, baseline), line);
    baseline += lineHeight;
  }
}

Asset caption(const QString& name, QSizeF size, const QStringList& lines, double fontUnits, bool bold = true,
              const QColor& color = white, double tracking = 104) {
  // Captured by value, because the drawing runs from main long after this call's arguments are
  // gone.
  return {name, size, [=](QPainter& p, QSizeF canvas) {
            drawLines(p, canvas, lines, captionFont(fontUnits, bold, tracking), color);
          }};
}

void drawKnob(QPainter& p, QSizeF canvas) {
  const double s = canvas.width();
  const QPointF c(s / 2, s / 2);
  // With half of the outline's width added, the disc reaches 0.495 of the canvas width from the
  // centre, so the edge is not clipped. At 132 pixels that is 65.34 out of 66.
  const double r = s * 0.485;
  // The gradient's centre sits up and to the left, which makes the light seem to come from there.
  // Its radius is larger than the disc's, so the darkest colour is reached only close to the lower
  // right edge.
  QRadialGradient body(c - QPointF(s * 0.12, s * 0.16), r * 1.35);
  body.setColorAt(0.0, QColor(0x4A, 0x4D, 0x52));
  body.setColorAt(0.55, QColor(0x26, 0x28, 0x2B));
  body.setColorAt(1.0, QColor(0x12, 0x13, 0x15));
  p.setPen(QPen(QColor(0x05, 0x05, 0x06), s * 0.02));
  p.setBrush(body);
  p.drawEllipse(c, r, r);
  // A soft inner rim gives the cap some depth.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0x60, 0x63, 0x68, 0x90), s * 0.018));
  p.drawEllipse(c, r * 0.86, r * 0.86);
  // The pointer line at 12 o'clock.
  p.setPen(QPen(QColor(0xF2, 0xF2, 0xF2), s * 0.075, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(c.x(), c.y() - r * 0.30), QPointF(c.x(), c.y() - r * 0.80));
}

// A port with an arrow leaving it: the sound goes out over USB.
void drawOutputIcon(QPainter& p, QSizeF canvas, const QColor& color) {
  // Every measure is a fraction of the height, line width included. The furthest stroke, the
  // arrow's tip at 0.88 plus half the pen, ends at 0.93.
  const double s = canvas.height();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(color, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The outline is left open on the right between 0.22 and 0.78, and the arrow's shaft at 0.5
  // passes through that gap.
  QPainterPath port;
  port.moveTo(s * 0.52, s * 0.22);
  port.lineTo(s * 0.52, s * 0.12);
  port.lineTo(s * 0.12, s * 0.12);
  port.lineTo(s * 0.12, s * 0.88);
  port.lineTo(s * 0.52, s * 0.88);
  port.lineTo(s * 0.52, s * 0.78);
  p.drawPath(port);
  p.drawLine(QPointF(s * 0.32, s * 0.5), QPointF(s * 0.86, s * 0.5));
  QPainterPath head;
  head.moveTo(s * 0.68, s * 0.32);
  head.lineTo(s * 0.88, s * 0.5);
  head.lineTo(s * 0.68, s * 0.68);
  p.drawPath(head);
}

// The product name: model in bold, the rest in the regular weight.
Asset productName(const QString& name, const QString& model) {
  const double height = 10;
  const QFont bold = captionFont(8.2, true);
  const QFont regular = captionFont(8.2, false);
  const QString rest = QStringLiteral(" Mix Control");
  // Text is measured in pixels and divided back into units, since main multiplies by the scale
  // again. The half unit leaves 4 pixels spare on the right: 400 pixels of text become 50.5 units,
  // then a canvas of 404.
  const double width = (QFontMetricsF(bold).horizontalAdvance(model) + QFontMetricsF(regular).horizontalAdvance(rest)) /
                           pixelsPerUnit +
                       0.5;
  return {name, QSizeF(width, height), [=](QPainter& p, QSizeF canvas) {
            const QFontMetricsF mb(bold);
            // Both weights share this baseline, taken from the bold cap height, so the two parts
            // stand on one line.
            const double baseline = (canvas.height() + mb.capHeight()) / 2;
            p.setPen(white);
            p.setFont(bold);
            p.drawText(QPointF(0, baseline), model);
            p.setFont(regular);
            p.drawText(QPointF(mb.horizontalAdvance(model), baseline), rest);
          }};
}

// The maker's wordmark: a small dial mark and the name, widely spaced.
Asset logo() {
  const double height = 9;
  const QFont font = captionFont(7.6, true, 122);
  const double textWidth = QFontMetricsF(font).horizontalAdvance(QStringLiteral("OSTREL")) / pixelsPerUnit;
  const double markWidth = height * 0.78;
  return {QStringLiteral("ostrel_logo.png"), QSizeF(markWidth + 1.6 + textWidth, height),
          [=](QPainter& p, QSizeF canvas) {
            // Pixels per logical unit, taken from the canvas: 72 / 9 = 8. The measures below are
            // in units and need this factor, while the font is already sized in pixels.
            const double unit = canvas.height() / height;
            const double r = markWidth * unit / 2 - unit * 0.35;
            const QPointF c(markWidth * unit / 2, canvas.height() / 2);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(white, unit * 0.75));
            p.drawEllipse(c, r, r);
            p.setPen(QPen(white, unit * 0.75, Qt::SolidLine, Qt::RoundCap));
            // y grows downwards, so the negative offset points the mark's line up and to the
            // right.
            p.drawLine(c, c + QPointF(r * 0.55, -r * 0.55));
            const QFontMetricsF m(font);
            p.setFont(font);
            p.setPen(white);
            // The gap of 1.6 units is also part of the width given to the asset above; changing
            // one without the other clips the name or leaves a blank strip.
            p.drawText(QPointF((markWidth + 1.6) * unit, (canvas.height() + m.capHeight()) / 2), QStringLiteral("OSTREL"));
          }};
}

// Fonts must be loaded before this is called. Each on/off pair has the same size and differs only
// in colour, so swapping one picture for the other does not shift the lettering.
std::vector<Asset> assets() {
  std::vector<Asset> list;
  for (int i = 1; i <= 4; ++i) {
    const QString n = QString::number(i);
    list.push_back(caption("channel_num_" + n + ".png", {14, 18}, {n}, 17));
    list.push_back(caption("usb_in_" + n + ".png", {38, 9}, {"USB IN " + n}, 6.2));
  }
  list.push_back(caption("streaming_mix.png", {150, 7.5}, {"STREAMING MIX"}, 6.2, true, white, 110));
  list.push_back(caption("direct_monitor_mix.png", {150, 7.5}, {"DIRECT MONITOR MIX"}, 6.2, true, white, 110));
  list.push_back(caption("dial_level.png", {30, 5.5}, {"LEVEL"}, 5.4));
  list.push_back(caption("dial_pan.png", {30, 5.5}, {"PAN"}, 5.4));
  list.push_back(caption("dial_level_min.png", {12, 5.5}, {"MIN"}, 4.4));
  list.push_back(caption("dial_level_max.png", {12, 5.5}, {"MAX"}, 4.4));
  list.push_back(caption("dial_pan_min.png", {12, 5.5}, {"L"}, 4.8));
  list.push_back(caption("dial_pan_max.png", {12, 5.5}, {"R"}, 4.8));
  list.push_back({"dial_knob.png", {16.5, 16.5}, drawKnob});
  list.push_back(caption("level_meter_l.png", {4, 5.5}, {"L"}, 5.2));
  list.push_back(caption("level_meter_r.png", {4, 5.5}, {"R"}, 5.2));
  // The sign stays in the file name, as in level_meter_-48.png.
  for (const char* db : {"-48", "-30", "-24", "-18", "-12", "-6", "0"})
    list.push_back(caption(QStringLiteral("level_meter_%1.png").arg(db), {12, 5.5}, {db}, 4.6, true, white, 100));
  list.push_back(caption("loopback.png", {46, 10}, {"LOOPBACK"}, 6.4));
  list.push_back(caption("music_on.png", {46, 10}, {"MUSIC"}, 6.4));
  list.push_back(caption("music_off.png", {46, 10}, {"MUSIC"}, 6.4, true, dimmed));
  list.push_back(caption("streaming_on.png", {46, 10}, {"STREAMING"}, 6.4));
  list.push_back(caption("streaming_off.png", {46, 10}, {"STREAMING"}, 6.4, true, dimmed));
  list.push_back(caption("usb_out_1_2_on.png", {52, 10}, {"USB OUT 1/2"}, 6.4));
  list.push_back(caption("usb_out_1_2_off.png", {52, 10}, {"USB OUT 1/2"}, 6.4, true, dimmed));
  list.push_back(caption("usb_out_3_4_on.png", {52, 10}, {"USB OUT 3/4"}, 6.4));
  list.push_back(caption("usb_out_3_4_off.png", {52, 10}, {"USB OUT 3/4"}, 6.4, true, dimmed));
  // Asset::draw has no colour parameter, so the lambda fixes it.
  list.push_back({"usb_out_icon_on.png", {8, 8}, [](QPainter& p, QSizeF c) { drawOutputIcon(p, c, white); }});
  list.push_back({"usb_out_icon_off.png", {8, 8}, [](QPainter& p, QSizeF c) { drawOutputIcon(p, c, dimmed); }});
  list.push_back(caption("usb_in_1_2.png", {36, 10}, {"USB IN 1/2"}, 6.2));
  list.push_back(caption("direct_monitor.png", {36, 15.5}, {"DIRECT", "MONITOR"}, 6.2));
  list.push_back(productName("product_name_p614.png", "KR-7"));
  list.push_back(productName("product_name_p615.png", "KR-9"));
  list.push_back(logo());
  return list;
}

bool loadFonts(const QDir& fonts) {
  // Every file is registered, so that the bold and regular weights can come from separate files,
  // but the family is the first one found in name order. A file that fails to load yields no
  // families and is passed over.
  for (const QString& file : fonts.entryList({"*.otf"}, QDir::Files, QDir::Name)) {
    const int id = QFontDatabase::addApplicationFont(fonts.filePath(file));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (fontFamily.isEmpty() && !families.isEmpty()) fontFamily = families.first();
  }
  return !fontFamily.isEmpty();
}

// The icon theme's layout, so an installer copies the folder as it is:
// icons/hicolor/<n>x<n>/apps/<id>.png and icons/hicolor/scalable/apps/<id>.svg.
bool writeIcons(const QDir& root) {
  const QString id = QString::fromLatin1(mix::appId);
  for (int n : mix::AppIconArt::pixelSizes) {
    const QString dir = QStringLiteral("icons/hicolor/%1x%1/apps").arg(n);
    const QString path = root.filePath(dir + "/" + id + ".png");
    // The folder has to exist before save, which does not create it; mkpath also succeeds when it
    // is already there.
    if (!root.mkpath(dir) || !mix::AppIconArt::render(n).save(path, "PNG")) {
      std::fprintf(stderr, "asset-gen: cannot write %s\n", qPrintable(path));
      return false;
    }
    std::printf("%s %dx%d\n", qPrintable(dir + "/" + id + ".png"), n, n);
  }
  const QString dir = QStringLiteral("icons/hicolor/scalable/apps");
  QFile svg(root.filePath(dir + "/" + id + ".svg"));
  if (!root.mkpath(dir) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      svg.write(mix::AppIconArt::svg()) < 0) {
    std::fprintf(stderr, "asset-gen: cannot write %s\n", qPrintable(svg.fileName()));
    return false;
  }
  std::printf("%s\n", qPrintable(dir + "/" + id + ".svg"));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin when the application object is built, so this has to come first.
  // Offscreen lets the tool run without a display, and a value already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription("Draws the application's images into <assets>/images.");
  parser.addHelpOption();
  parser.addPositionalArgument("assets", "the repository's assets folder");
  parser.process(app);
  // showHelp ends the process with this code, so the code below can rely on exactly one argument.
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);
  const QDir root(parser.positionalArguments().first());
  if (!loadFonts(QDir(root.filePath("fonts")))) {
    std::fprintf(stderr, "asset-gen: no font under %s\n", qPrintable(root.filePath("fonts")));
    return 1;
  }
  QDir images(root.filePath("images"));
  if (!images.exists() && !root.mkpath("images")) return 1;
  for (const Asset& asset : assets()) {
    // Sizes are rounded to whole pixels, and the drawing is given the rounded size, so it centres
    // on the real canvas.
    const QSize px(qRound(asset.size.width() * pixelsPerUnit), qRound(asset.size.height() * pixelsPerUnit));
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the drawings cover only part of it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    asset.draw(painter, QSizeF(px));
    // Painting has to be finished before the image is saved.
    painter.end();
    const QString path = images.filePath(asset.name);
    // The first failure stops the run; pictures written before it stay on disk.
    if (!image.save(path, "PNG")) {
      std::fprintf(stderr, "asset-gen: cannot write %s\n", qPrintable(path));
      return 1;
    }
    std::printf("%s %dx%d\n", qPrintable(asset.name), px.width(), px.height());
  }
  return writeIcons(root) ? 0 : 1;
}
