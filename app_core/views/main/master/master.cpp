/*
 * Builds the mixer's bottom row from three fixed-width areas and a version text, and keeps them in
 * step with the device through stream subscriptions. A setting travels in a loop: the tap handlers
 * change no view state themselves, they write the new value to ParameterService, and the control
 * is redrawn when that setting's stream delivers a value. The music/streaming setting drives both
 * the selector in the middle and the labels at the right. Sizes travel from Master::resized to
 * each area's resized, which runs the layout function the area installed at the end of its
 * constructor, once the children it places exist.
 */
#include "app_core/views/main/master/master.h"

#include <QPainter>
#include <algorithm>
#include <optional>

#include "app_core/providers/app_target.h"
#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/midi/identity_request_service.h"
#include "app_core/providers/parameter/parameter_service.h"
#include "app_core/views/app_fonts.h"
#include "app_core/views/shared/box_fill.h"
#include "app_core/views/main/image_box.h"
#include "app_core/views/main/master/level_meter.h"
#include "app_core/views/main/text_line.h"
#include "app_core/views/shared/app_image_button.h"
#include "app_core/views/shared/app_image_toggle_button.h"
#include "app_core/views/shared/asset_image.h"

namespace mix {

namespace {

// The left and dial widths put the middle column at x 194 to 344, the same edges as the grey band
// in mixer.cpp. Change them together, or the band and this row no longer line up.
constexpr qreal leftAreaWidth = 194;
constexpr qreal dialAreaWidth = 150;
constexpr qreal rightAreaWidth = 41;
constexpr qreal arrowLength = 27;

// The same grey as the mixer's band, so that the arrow reads as a continuation of it.
const QColor backboneColor(0x5F, 0x5F, 0x5F);

// Box sizes of the two rows.
constexpr QSizeF loopbackSize(50, 16);
constexpr QSizeF headphoneBSize(70, 32);
constexpr QSizeF selectorSize(50, 32);
constexpr QSizeF meterSize(90, 32);

constexpr qreal usbInHeight = 10;
constexpr qreal directMonitorHeight = 15.5;

// A two-segment selector shows value clamped to 0..1 and a tap on the
// unselected segment asks for the other one.
int segmentOf(int value) { return std::clamp(value, 0, 1); }
// Works on the clamped value, so an out-of-range setting still toggles: 5 shows segment 1 and asks
// for 0, -1 shows segment 0 and asks for 1.
int otherSegment(int value) { return segmentOf(value) == 0 ? 1 : 0; }

// Places two boxes in a row with equal free space before, between and after
// them, centred vertically.
void spaceEvenly(QSizeF area, ViewItem* first, QSizeF firstSize, ViewItem* second, QSizeF secondSize) {
  // For the 194 by 44 left area with boxes 50 and 70 wide, the gap is (194 - 120) / 3 = 24.67, so
  // the second box starts at 2 * 24.67 + 50 = 99.33. An area narrower than both boxes gives a
  // negative gap and the boxes overlap.
  const qreal gap = (area.width() - firstSize.width() - secondSize.width()) / 3;
  first->setGeometry(QRectF(QPointF(gap, (area.height() - firstSize.height()) / 2), firstSize));
  second->setGeometry(
      QRectF(QPointF(2 * gap + firstSize.width(), (area.height() - secondSize.height()) / 2), secondSize));
}

// A row area: a plain item whose children the caller owns and places.
class Area : public ViewItem {
public:
  using ViewItem::ViewItem;
  // Runs on a resize, not when it is assigned, so it has to be in place before the area gets its
  // geometry. While it is empty a resize places nothing.
  std::function<void(QSizeF)> layout;

protected:
  void resized() override {
    if (layout) layout(size());
  }
};

// Loopback, and the headphone-B source on the models that have it (the
// KR-9). On the others the source box stays empty but keeps its place in the
// row, and its setting is never read.
class MasterLeftArea : public Area {
public:
  MasterLeftArea(ParameterService& parameters, Target target, QGraphicsItem* parent)
      : Area(parent), parameters_(parameters) {
    setAcceptedMouseButtons(Qt::NoButton);
    loopback = new AppImageButton(this);
    // Gives the button its image and tap handler before the stream has delivered a value.
    showLoopback(0);
    loopbackValues_ = parameters_.getCommonSetting(CommonSetting::loopbackSw).listen([this](const int& v) {
      showLoopback(v);
    });
    headphoneBBox_ = new Area(this);
    headphoneBBox_->setAcceptedMouseButtons(Qt::NoButton);
    // Without this setting headphoneB stays null, and the empty box is still passed to spaceEvenly
    // so that loopback sits at the same x on each model.
    if (description(target).has(CommonSetting::headphoneBSelect)) {
      headphoneB = new AppImageToggleButton(headphoneBBox_);
      // The button is a child of the box, so it fills the box from the box's own origin rather
      // than at its position in the row.
      headphoneBBox_->layout = [this](QSizeF s) { headphoneB->setGeometry(QRectF(QPointF(0, 0), s)); };
      showHeadphoneB(0);
      headphoneBValues_ = parameters_.getCommonSetting(CommonSetting::headphoneBSelect).listen([this](const int& v) {
        showHeadphoneB(v);
      });
    }
    layout = [this](QSizeF s) { spaceEvenly(s, loopback, loopbackSize, headphoneBBox_, headphoneBSize); };
  }

  AppImageButton* loopback = nullptr;
  AppImageToggleButton* headphoneB = nullptr;

private:
  void showLoopback(int value) {
    const bool on = value != 0;
    // The handler captures the state being shown, so it has to be replaced with each new value.
    // Any nonzero value counts as on, and a tap then sends 0.
    loopback->setParams({QStringLiteral("assets/images/loopback.png"), on,
                         [this, on] { parameters_.updateCommonSetting(CommonSetting::loopbackSw, on ? 0 : 1); },
                         QStringLiteral("Loopback")});
  }

  void showHeadphoneB(int value) {
    AppImageToggleButtonParams p;
    p.items = {
        {QStringLiteral("assets/images/usb_out_1_2_off.png"), QStringLiteral("assets/images/usb_out_1_2_on.png"),
         QStringLiteral("assets/images/usb_out_icon_off.png"), QStringLiteral("assets/images/usb_out_icon_on.png"),
         QStringLiteral("USB out 1/2")},
        {QStringLiteral("assets/images/usb_out_3_4_off.png"), QStringLiteral("assets/images/usb_out_3_4_on.png"),
         QStringLiteral("assets/images/usb_out_icon_off.png"), QStringLiteral("assets/images/usb_out_icon_on.png"),
         QStringLiteral("USB out 3/4")},
    };
    p.name = QStringLiteral("Headphone B source");
    p.selectedIndex = segmentOf(value);
    const int other = otherSegment(value);
    // The target segment is fixed when the value is shown; a second tap before the stream answers
    // asks for the same segment again instead of toggling back.
    p.onTap = [this, other] { parameters_.updateCommonSetting(CommonSetting::headphoneBSelect, other); };
    headphoneB->setParams(std::move(p));
  }

  ParameterService& parameters_;
  Area* headphoneBBox_ = nullptr;
  Subscription loopbackValues_, headphoneBValues_;
};

// The music/streaming selector and the master level meter. The meter hears
// the peak data only while the link is initialised; every new
// initialisation starts it from no data.
class MasterDialArea : public Area {
public:
  MasterDialArea(ParameterService& parameters, DeviceInitializationService& initialization, QGraphicsItem* parent)
      : Area(parent), parameters_(parameters) {
    setAcceptedMouseButtons(Qt::NoButton);
    selector = new AppImageToggleButton(this);
    showSelector(0);
    selectorValues_ = parameters_.getCommonSetting(CommonSetting::musicStreamingSw).listen([this](const int& v) {
      showSelector(v);
    });
    meter = new LevelMeter(this);
    // Starts the meter in its no-data state until the link is up and a first peak report arrives.
    showMeter(std::nullopt);
    auto peaks = parameters_.onUpdateWavePeakData();
    // switchMap drops the previous inner stream whenever the initialised flag is delivered. False
    // yields a single empty value that blanks the meter and stops peaks from reaching it; true
    // passes on the peak reports. Both branches must have the same stream type, which is why each
    // report is wrapped in an optional.
    levels_ = initialization.isInitialized()
                  .switchMap([peaks](const bool& initialized) {
                    if (!initialized) return Stream<std::optional<LevelMeterData>>::value(std::nullopt);
                    return peaks.map([](const WavePeakData& d) {
                      return std::optional<LevelMeterData>(LevelMeterData{d.levelLeft, d.levelRight});
                    });
                  })
                  .listen([this](const std::optional<LevelMeterData>& data) { showMeter(data); });
    layout = [this](QSizeF s) { spaceEvenly(s, selector, selectorSize, meter, meterSize); };
  }

  AppImageToggleButton* selector = nullptr;
  LevelMeter* meter = nullptr;

private:
  void showSelector(int value) {
    AppImageToggleButtonParams p;
    p.items = {
        {QStringLiteral("assets/images/music_off.png"), QStringLiteral("assets/images/music_on.png"), QString(), QString(),
         QStringLiteral("Music")},
        {QStringLiteral("assets/images/streaming_off.png"), QStringLiteral("assets/images/streaming_on.png"), QString(),
         QString(), QStringLiteral("Streaming")},
    };
    p.name = QStringLiteral("Mode");
    p.selectedIndex = segmentOf(value);
    const int other = otherSegment(value);
    p.onTap = [this, other] { parameters_.updateCommonSetting(CommonSetting::musicStreamingSw, other); };
    selector->setParams(std::move(p));
  }

  void showMeter(const std::optional<LevelMeterData>& data) {
    // The zero levels are only a filler beside the no-data flag; a real report of 0 and 0 arrives
    // with the flag false, so the meter can tell the two apart.
    meter->setParams(!data.has_value(), data.value_or(LevelMeterData{0, 0}));
  }

  ParameterService& parameters_;
  Subscription selectorValues_, levels_;
};

// Where the mix goes: the direct monitor, and in streaming mode USB in 1/2
// above it.
class MasterRightArea : public Area {
public:
  MasterRightArea(ParameterService& parameters, QGraphicsItem* parent) : Area(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    usbIn = new ImageBox(this);
    usbIn->setImage(QStringLiteral("assets/images/usb_in_1_2.png"));
    directMonitor = new ImageBox(this);
    directMonitor->setImage(QStringLiteral("assets/images/direct_monitor.png"));
    // Calls place(), so both images must already exist here. The area has no size yet; the layout
    // function places them again on the first resize.
    showMode(false);
    mode_ = parameters.getCommonSetting(CommonSetting::musicStreamingSw).listen([this](const int& v) {
      showMode(v != 0);
    });
    layout = [this](QSizeF) { place(); };
  }

  ImageBox* usbIn = nullptr;
  ImageBox* directMonitor = nullptr;

private:
  void showMode(bool streaming) {
    streaming_ = streaming;
    usbIn->setVisible(streaming);
    // A mode change moves the direct monitor label without any resize, so the placement has to be
    // redone here.
    place();
  }

  // Each image at its height with its proportions kept, centred across.
  void placeImage(ImageBox* box, qreal top, qreal height) {
    // The width follows from the height: an image of 60 by 20 placed at height 10 becomes 30 wide.
    // A natural height of zero gives width 0 instead of a division by zero.
    const QSizeF natural = AssetImage::naturalSize(box->image());
    const qreal w = natural.height() > 0 ? natural.width() * height / natural.height() : 0;
    box->setGeometry(QRectF((size().width() - w) / 2, top, w, height));
  }

  // At height 44, streaming mode has a gap of (44 - 10 - 15.5) / 3 = 6.17, which puts USB in at
  // 6.17 and the direct monitor at 22.33. In music mode the direct monitor is centred at 14.25,
  // and the hidden USB label keeps its old geometry until streaming returns.
  void place() {
    const qreal h = size().height();
    if (streaming_) {
      const qreal gap = (h - usbInHeight - directMonitorHeight) / 3;
      placeImage(usbIn, gap, usbInHeight);
      placeImage(directMonitor, 2 * gap + usbInHeight, directMonitorHeight);
    } else {
      placeImage(directMonitor, (h - directMonitorHeight) / 2, directMonitorHeight);
    }
  }

  bool streaming_ = false;
  Subscription mode_;
};

// "Device Version:1.10" while the link is initialised, from the newest
// identity reply; nothing before the first reply or while not initialised.
class DeviceVersionText : public TextLine {
public:
  static constexpr qreal fontSize = 6.0;

  DeviceVersionText(DeviceInitializationService& initialization, IdentityRequestService& identity,
                    QGraphicsItem* parent)
      : TextLine(fontSize, Qt::white, parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // Emits once both sources have delivered a value, and again when either changes. The last
    // reply is remembered, so when the link comes back its version shows again until a newer reply
    // replaces it.
    values_ = combineLatest(initialization.isInitialized(), identity.onReply(),
                            [](const bool& initialized, const IdentityReply& reply) {
                              return initialized ? reply.version : std::string();
                            })
                  .listen([this](const std::string& version) {
                    // An empty version stands for "not initialised" as well as a reply without a
                    // version; in both cases the prefix is left out too.
                    setText(version.empty() ? QString() : QString::fromStdString("Device Version:" + version));
                  });
  }

private:
  Subscription values_;
};

// The backbone's last piece: from the middle column to an arrow tip at the
// section's right edge.
class Painter {
public:
  void paint(QPainter& p, QSizeF size) const {
    const qreal w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shape starts at the middle column's left edge and follows the item's width. At width 413
    // the arrow position passed is 386, just past the right area's end at 385, so the labels stay
    // clear of the tip.
    boxfill::fillRightArrow(p, QRectF(leftAreaWidth, 0, w - leftAreaWidth, h), w - arrowLength, backboneColor);
    p.restore();
  }
};

}  // namespace

// The areas keep references to the services read here, so the container's services must outlive
// this item. The child pointers copied out of the areas are for the accessors; the items belong to
// their parent items.
Master::Master(Container& container, QGraphicsItem* parent) : ViewItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  auto& parameters = container.read(ParameterService::provider);
  const Target target = container.read(appTargetProvider);
  auto& initialization = container.read(DeviceInitializationService::provider);

  auto* left = new MasterLeftArea(parameters, target, this);
  loopback_ = left->loopback;
  // Null on a target without the headphone-B setting, so users of the accessor must check it.
  headphoneB_ = left->headphoneB;
  left_ = left;
  auto* dial = new MasterDialArea(parameters, initialization, this);
  selector_ = dial->selector;
  meter_ = dial->meter;
  dial_ = dial;
  auto* right = new MasterRightArea(parameters, this);
  usbIn_ = right->usbIn;
  directMonitor_ = right->directMonitor;
  right_ = right;
  // Created last, so among siblings of equal z value it is drawn over the left area, whose bottom
  // strip it shares.
  deviceVersion_ = new DeviceVersionText(initialization, container.read(IdentityRequestService::provider), this);
}

// The columns keep their widths whatever the item's width; extra width goes to the arrow at the
// right. The version text is as tall as one line of its font and is held to the bottom edge.
void Master::resized() {
  const qreal h = size().height();
  left_->setGeometry(QRectF(0, 0, leftAreaWidth, h));
  dial_->setGeometry(QRectF(leftAreaWidth, 0, dialAreaWidth, h));
  right_->setGeometry(QRectF(leftAreaWidth + dialAreaWidth, 0, rightAreaWidth, h));
  const qreal textHeight = TextLine::lineHeight(DeviceVersionText::fontSize);
  deviceVersion_->setGeometry(QRectF(0, h - textHeight, leftAreaWidth, textHeight));
}

// An item paints before its children, so the backbone lies beneath the selector, the meter and the
// labels.
void Master::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) { Painter().paint(*painter, size()); }

}  // namespace mix
