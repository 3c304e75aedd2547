#include "app_core/views/main/channel/channel.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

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

// The strip's background in three pieces, each an item of its own, so that
// a repaint of the waveform, which comes with every peak message, leaves the
// routing arrow and the dial block alone: the channel block, the routing
// arrow towards the right edge, and the dial block over the arrow's left end.
class Backdrop : public ViewItem {
public:
  enum class Piece { block, arrow, dialBlock };

  Backdrop(Piece piece, QGraphicsItem* parent) : ViewItem(parent), piece_(piece) {
    setAcceptedMouseButtons(Qt::NoButton);
  }

  void setStreaming(bool streaming) {
    if (streaming == streaming_) return;
    streaming_ = streaming;
    update();
  }

  // The piece's part of a strip of `size`.
  QRectF partOf(QSizeF size) const {
    const qreal h = size.height();
    switch (piece_) {
      case Piece::block:
        return QRectF(0, 0, leftColumnEnd, h);
      case Piece::dialBlock:
        return QRectF(leftColumnEnd, 0, middleColumnEnd - leftColumnEnd, h);
      case Piece::arrow:
        break;
    }
    // The outline of streaming mode starts at 342, with a pen 2 wide.
    return QRectF(arrowLeft, 0, std::max<qreal>(0, size.width() - arrowLeft), h);
  }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    QPainter& p = *painter;
    // Drawn in the strip's coordinates.
    const QSizeF strip(pos().x() + size().width(), size().height());
    const qreal w = strip.width(), h = strip.height();
    p.save();
    p.translate(-pos().x(), 0);
    p.setRenderHint(QPainter::Antialiasing);
    switch (piece_) {
      case Piece::block:
        p.fillRect(QRectF(0, 0, leftColumnEnd, h), blockColor);
        break;
      case Piece::dialBlock:
        p.fillRect(QRectF(leftColumnEnd, 0, middleColumnEnd - leftColumnEnd, h), dialBlockColor);
        break;
      case Piece::arrow: {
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
        break;
      }
    }
    p.restore();
  }

  static constexpr qreal arrowLeft = 341;

private:
  Piece piece_;
  bool streaming_ = false;
};

}  // namespace

Channel::Channel(Container& container, int channel, QGraphicsItem* parent)
    : ViewItem(parent), channel_(channel), parameters_(container.read(ParameterService::provider)) {
  setAcceptedMouseButtons(Qt::NoButton);
  setFlag(QGraphicsItem::ItemHasNoContents);
  auto& initialization = container.read(DeviceInitializationService::provider);

  // First, so that everything else of the strip lies over them.
  for (auto piece : {Backdrop::Piece::block, Backdrop::Piece::arrow, Backdrop::Piece::dialBlock}) {
    backdrop_.push_back(new Backdrop(piece, this));
  }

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
  for (auto* piece : backdrop_) static_cast<Backdrop*>(piece)->setStreaming(streaming);
}

void Channel::resized() {
  for (auto* piece : backdrop_) piece->setGeometry(static_cast<Backdrop*>(piece)->partOf(size()));
  const qreal rowTop = rowInset;
  const qreal rowHeight = size().height() - 2 * rowInset;
  number_->setGeometry(QRectF(numberLeft, rowTop + (rowHeight - numberHeight) / 2, numberWidth, numberHeight));
  waveForm_->setGeometry(QRectF(waveFormLeft, rowTop, waveFormWidth, rowHeight));
  dials_->setGeometry(QRectF(dialAreaLeft, rowTop, dialAreaWidth, rowHeight));
  usbIn_->setGeometry(QRectF(usbInLeft, rowTop, usbInWidth, rowHeight));
}


}  // namespace mix
