#pragma once

#include <vector>

#include "app_core/providers/app_target.h"
#include "app_core/views/shared/view_item.h"
#include "runtime/container.h"

namespace mix {

class Channel;
class Header;
class Master;

// The whole mixer in one column: the header, one strip per channel of the
// model, and the master section at the bottom, over the grey backbone that
// ties the middle column together.
class Mixer : public ViewItem {
public:
  static constexpr qreal width = 413;
  static constexpr qreal channelGap = 3;

  Mixer(Container& container, Target target, QGraphicsItem* parent = nullptr);

  Header* header() const { return header_; }
  const std::vector<Channel*>& channels() const { return channels_; }
  Master* master() const { return master_; }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
  void resized() override;

private:
  Header* header_ = nullptr;
  std::vector<Channel*> channels_;
  Master* master_ = nullptr;
};

}  // namespace mix
