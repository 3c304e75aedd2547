#include "app_core/views/main/mixer.h"

#include <QPainter>

#include "app_core/views/main/channel/channel.h"
#include "app_core/views/main/header.h"
#include "app_core/views/main/master/master.h"
#include "app_core/views/shared/box_fill.h"

namespace mix {

namespace {

// The grey band under the middle column, from just above the header's
// bottom edge to the mixer's bottom; it shows wherever the rows leave the
// middle column unpainted.
class Painter {
public:
  static constexpr qreal left = 194;
  static constexpr qreal right = 344;
  static constexpr qreal top = 14;
  static constexpr qreal radius = 1.5;

  void paint(QPainter& p, QSizeF size) const {
    const qreal bottom = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The band with its two upper corners rounded.
    boxfill::fillRoundedRect(p, QRectF(left, top, right - left, bottom - top), radius, QColor(0x5F, 0x5F, 0x5F),
                             boxfill::topLeft | boxfill::topRight);
    p.restore();
  }
};

}  // namespace

Mixer::Mixer(Container& container, Target target, QGraphicsItem* parent) : ViewItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  header_ = new Header(target, this);
  for (int i = 0; i < channelCount(target); ++i) channels_.push_back(new Channel(container, i, this));
  master_ = new Master(container, this);
}

void Mixer::resized() {
  const qreal w = size().width();
  header_->setGeometry(QRectF(0, 0, w, Header::height));
  qreal y = Header::height;
  for (Channel* c : channels_) {
    c->setGeometry(QRectF(0, y, w, Channel::height));
    y += Channel::height + channelGap;
  }
  // The flexible space takes what is left; the master sits at the bottom.
  master_->setGeometry(QRectF(0, size().height() - Master::height, w, Master::height));
}

void Mixer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) { Painter().paint(*painter, size()); }

}  // namespace mix
