#include "app_core/views/main/channel/channel.h"

#include <QPainter>
#include <QPainterPath>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/parameter/parameter_service.h"
#include "app_core/views/main/channel/dial_area.h"
#include "app_core/views/main/channel/magnification_slider.h"
#include "app_core/views/main/channel/visualizer_container.h"
#include "app_core/views/main/channel/wave_form_area.h"
#include "app_core/views/main/channel/wave_form_visualizer_stream.h"
#include "app_core/views/main/image_box.h"

namespace mix {

namespace {

const QColor blockColor(0x3C, 0x46, 0x56);
const QColor dialBlockColor(0x89, 0x89, 0x89);

// The column edges shared with the header and the master section.
constexpr qreal leftColumnEnd = 194;
constexpr qreal middleColumnEnd = 344;

// Cells of the strip's row, left to right.
constexpr qreal numberLeft = 12, numberWidth = 22, numberHeight = 18;
constexpr qreal waveFormLeft = 34, waveFormWidth = 155;
constexpr qreal dialAreaLeft = 192, dialAreaWidth = 150;
constexpr qreal usbInLeft = 350, usbInWidth = 38;

// The strip's background: the channel block, the routing arrow towards the
// right edge, and the dial block over the arrow's left end.
class Painter {
public:
  explicit Painter(bool streaming) : streaming_(streaming) {}

  void paint(QPainter& p, QSizeF size) const {
    const qreal w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, leftColumnEnd, h), blockColor);
    QPainterPath arrow;
    if (streaming_) {
      arrow.moveTo(342, 1);
      arrow.lineTo(w - 32, 1);
      arrow.lineTo(w - 2, h / 2);
      arrow.lineTo(w - 32, h - 1);
      arrow.lineTo(342, h - 1);
      arrow.closeSubpath();
      QPen pen(blockColor, 2);
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawPath(arrow);
    } else {
      arrow.moveTo(middleColumnEnd, 0);
      arrow.lineTo(w - 30, 0);
      arrow.lineTo(w, h / 2);
      arrow.lineTo(w - 30, h);
      arrow.lineTo(middleColumnEnd, h);
      arrow.closeSubpath();
      p.fillPath(arrow, blockColor);
    }
    p.fillRect(QRectF(leftColumnEnd, 0, middleColumnEnd - leftColumnEnd, h), dialBlockColor);
    p.restore();
  }

private:
  bool streaming_;
};

}  // namespace

Channel::Channel(Container& container, int channel, QGraphicsItem* parent)
    : ViewItem(parent), channel_(channel), parameters_(container.read(ParameterService::provider)) {
  setAcceptedMouseButtons(Qt::NoButton);
  auto& initialization = container.read(DeviceInitializationService::provider);

  number_ = new ImageBox(this);
  number_->setImage(QStringLiteral("assets/images/channel_num_%1.png").arg(channel + 1));
  waveForm_ = new WaveFormArea(channel, this);
  dials_ = new DialArea(parameters_, channel, this);
  usbIn_ = new ImageBox(this);
  usbIn_->setImage(QStringLiteral("assets/images/usb_in_%1.png").arg(channel + 1));

  // Music mode until the mode setting says otherwise; any value but 0 is
  // streaming.
  mode_ = parameters_.getCommonSetting(CommonSetting::musicStreamingSw).listen([this](const int& v) {
    setStreaming(v != 0);
  });

  showMagnification(0);
  magnification_ = parameters_.getChannelSetting(ChannelSetting::magnification, channel).listen([this](const int& v) {
    showMagnification(v);
  });

  // Built once for the strip's life; every sample and magnification change
  // rebuilds the waveform cell.
  auto* visualizer = waveForm_->visualizerContainer();
  waveFormData_ = waveFormVisualizerStream(parameters_, initialization, channel)
                      .listen([visualizer](const std::optional<WaveFormVisualizerData>& data) { visualizer->setData(data); });
}

void Channel::showMagnification(int value) {
  waveForm_->magnificationSlider()->setParams(
      {value, [this](int n) { parameters_.updateChannelSetting(ChannelSetting::magnification, channel_, n); }});
}

void Channel::setStreaming(bool streaming) {
  if (streaming == streaming_) return;
  streaming_ = streaming;
  usbIn_->setVisible(!streaming);
  dials_->setStreaming(streaming);
  update();
}

void Channel::resized() {
  const qreal rowTop = rowInset;
  const qreal rowHeight = size().height() - 2 * rowInset;
  number_->setGeometry(QRectF(numberLeft, rowTop + (rowHeight - numberHeight) / 2, numberWidth, numberHeight));
  waveForm_->setGeometry(QRectF(waveFormLeft, rowTop, waveFormWidth, rowHeight));
  dials_->setGeometry(QRectF(dialAreaLeft, rowTop, dialAreaWidth, rowHeight));
  usbIn_->setGeometry(QRectF(usbInLeft, rowTop, usbInWidth, rowHeight));
}

void Channel::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  Painter(streaming_).paint(*painter, size());
}

}  // namespace mix
