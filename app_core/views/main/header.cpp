/*
 * Lays out a strip in which the product name image and the version text share a left block of
 * fixed width, a middle block is left free, and the logo gets the remaining width. The constructor
 * creates the three child items and sets their images; resized() places them. The version answer
 * triggers resized() again, because the name gets only the width that the text leaves.
 */
#include "app_core/views/main/header.h"

#include <QPointer>
#include <functional>

#include "app_core/views/app_fonts.h"
#include "app_core/views/main/image_box.h"
#include "app_core/views/main/text_line.h"
#include "window_host/method_channel_package_info.h"

namespace mix {

namespace {

constexpr qreal leftBlockWidth = 194;
constexpr qreal middleBlockWidth = 150;
constexpr qreal productNameHeight = 10;
constexpr qreal logoHeight = 9;
constexpr qreal versionRightMargin = 3;
constexpr qreal versionBottomMargin = 2;

// "Version:1.0.0.3": asked for once when built; empty until the answer
// comes, and for good when the request fails. `onChanged` lets the header
// fit the product name around the new width.
class AppVersionText : public TextLine {
public:
  static constexpr qreal fontSize = 5.5;

  AppVersionText(QGraphicsItem* parent, std::function<void()> onChanged) : TextLine(fontSize, Qt::white, parent) {
    setAlignment(Qt::AlignRight | Qt::AlignBottom);
    QPointer<QGraphicsObject> self(this);
    MethodChannelPackageInfo::instance().packageInfo().then(
        [self, onChanged](PackageInfo info) {
          // The text is a child item and dies with its header, so this check also keeps onChanged
          // from reaching a deleted header.
          if (!self) return;
          static_cast<AppVersionText*>(self.data())
              ->setText(QString::fromStdString("Version:" + info.version + "." + info.buildNumber));
          // Must follow setText(), as resized() measures the text the item holds.
          onChanged();
        },
        [](Error) {});
  }
};

QString productNameImage(Target target) {
  const std::string_view image = description(target).productNameImage;
  // A string_view need not end in a null, so its length is passed along.
  return QString::fromUtf8(image.data(), static_cast<qsizetype>(image.size()));
}

}  // namespace

Header::Header(Target target, QGraphicsItem* parent) : ViewItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  productName_ = new ImageBox(this);
  productName_->setImage(productNameImage(target));
  appVersion_ = new AppVersionText(this, [this] { resized(); });
  logo_ = new ImageBox(this);
  logo_->setImage(QStringLiteral("assets/images/ostrel_logo.png"));
}

void Header::resized() {
  const QSizeF s = size();
  const qreal textWidth = appTextWidth(appVersion_->text(), AppVersionText::fontSize);
  const qreal textHeight = TextLine::lineHeight(AppVersionText::fontSize);
  // A text 40 wide makes this 43: the text spans 151 to 191, the name 0 to 151.
  const qreal textBoxWidth = textWidth + versionRightMargin;
  appVersion_->setGeometry(QRectF(leftBlockWidth - textBoxWidth, s.height() - versionBottomMargin - textHeight, textWidth,
                                  textHeight));
  productName_->setGeometry(
      QRectF(0, (s.height() - productNameHeight) / 2, leftBlockWidth - textBoxWidth, productNameHeight));
  const qreal logoLeft = leftBlockWidth + middleBlockWidth;
  logo_->setGeometry(QRectF(logoLeft, (s.height() - logoHeight) / 2, s.width() - logoLeft, logoHeight));
}

}  // namespace mix
