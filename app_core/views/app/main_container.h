#pragma once

#include <QString>
#include <QTransform>

#include "app_core/providers/app_target.h"
#include "app_core/providers/compare/compare_session.h"
#include "app_core/views/shared/view_item.h"
#include "runtime/container.h"
#include "runtime/reactive/subscription.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

class LinkDiagnosticsLine;
class MidiDeviceService;
class Mixer;

// The top of the screen: the mixer at its design size, dimmed and locked
// while the link is not initialised, a line over it that says why when the
// program can tell, the connection-error box over it when connecting failed,
// and the window title in step with the link and the A/B comparison.
class MainContainer : public ViewItem {
public:
  static constexpr qreal designWidth = 416;
  static constexpr double disabledOpacity = 0.5;
  static constexpr Duration fadeDuration{50};

  static qreal designHeight(Target target);
  static QString connectionErrorText(Target target);

  // How a view shows the design area in `offered` device-independent pixels:
  // scaled by k = min(W / 416, H / design height) about its centre and
  // centred, so the bands left over on two opposite sides are equal.
  static QTransform fitting(QSizeF offered, QSizeF design);

  explicit MainContainer(Container& container, QGraphicsItem* parent = nullptr);
  ~MainContainer() override;

  Target target() const { return target_; }
  QSizeF designSize() const { return {designWidth, designHeight(target_)}; }

  Mixer* mixer() const { return mixer_; }
  // Whether the mixer is locked, and its opacity right now (animated).
  bool disabled() const;
  qreal mixerOpacity() const;
  // The error box's text and place; empty and null while there is none.
  QString errorMessage() const;
  QRectF errorBoxRect() const;
  // The diagnostics line's text (empty when there is nothing to say) and
  // its band; the band is null while it is not shown (no text, or the
  // error box is up).
  QString diagnosticsText() const;
  QRectF diagnosticsRect() const;

private:
  class Parts;

  void rebuild(bool initialized);
  void retitle();

  Target target_;
  MidiDeviceService* device_ = nullptr;
  Mixer* mixer_ = nullptr;
  Parts* parts_ = nullptr;
  // What the title says: the link's state and the side compared.
  bool linked_ = false;
  std::optional<CompareSide> comparing_;
  Subscription initialized_, status_, compare_;
};

}  // namespace mix
