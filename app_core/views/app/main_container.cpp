#include "app_core/views/app/main_container.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QGraphicsSceneEvent>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "app_core/providers/compare/compare_service.h"
#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/device_keep_alive_service.h"
#include "app_core/providers/link_diagnostics_service.h"
#include "app_core/providers/midi/midi_device_service.h"
#include "app_core/views/app/link_diagnostics_line.h"
#include "app_core/views/app_fonts.h"
#include "app_core/views/main/mixer.h"
#include "app_core/views/main/text_line.h"
#include "app_core/views/shared/accessibility_events.h"
#include "runtime/platform.h"
#include "window_host/method_channel_window_size.h"

namespace mix {

namespace {

// The black frame around the mixer: 3 units left, top and bottom, none at
// the right.
constexpr qreal insetLeft = 3, insetTop = 3, insetBottom = 3;

// The design area scaled to fit: laid out at exactly the design size
// whatever the offered space, then scaled about its centre.
struct FittedBox {
  QSizeF design;

  QTransform transform(QSizeF offered) const {
    const qreal k = std::min(offered.width() / design.width(), offered.height() / design.height());
    const qreal dx = (offered.width() - design.width() * k) / 2;
    const qreal dy = (offered.height() - design.height() * k) / 2;
    return QTransform(k, 0, 0, k, dx, dy);
  }
};

// Black behind the mixer, which sits inset in it.
class InsetArea : public ViewItem {
public:
  using ViewItem::ViewItem;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    painter->fillRect(rect(), Qt::black);
  }
};

// Lies over the mixer while it is locked and takes every pointer event, so
// no control underneath sees a press, a drag, a double click, a wheel turn
// or a hover, and the pointer keeps the arrow shape.
class InputShield : public ViewItem {
public:
  explicit InputShield(QGraphicsItem* parent) : ViewItem(parent) {
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    setCursor(Qt::ArrowCursor);
  }

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override { e->accept(); }
  void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override { e->accept(); }
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) override { e->accept(); }
  void wheelEvent(QGraphicsSceneWheelEvent* e) override { e->accept(); }
};

// Draws its child at half opacity and lets no input through while disabled.
// Opacity changes are animated on the scheduler, so they run on the app's
// clock like every other timer of the screen.
class Disability : public ViewItem {
public:
  static constexpr Duration tick{10};

  Disability(ViewItem* child, QGraphicsItem* parent) : ViewItem(parent), child_(child) {
    setAcceptedMouseButtons(Qt::NoButton);
    child_->setParentItem(this);
    // The child is dimmed as one picture, as if drawn at full opacity and
    // then blended, so overlapping parts do not show through one another.
    effect_ = new QGraphicsOpacityEffect();
    child_->setGraphicsEffect(effect_);
    shield_ = new InputShield(this);
    shield_->setZValue(1);
  }

  void setDisabled(bool disabled) {
    const double target = disabled ? MainContainer::disabledOpacity : 1.0;
    const bool first = !known_;
    const bool changed = known_ && disabled != disabled_;
    known_ = true;
    disabled_ = disabled;
    shield_->setVisible(disabled);
    // A disabled item loses focus; the control that had it takes it back
    // when the link returns, so the keyboard user finds their place again.
    if (disabled) {
      QGraphicsItem* focused = scene() ? scene()->focusItem() : nullptr;
      if (focused && child_->isAncestorOf(focused)) refocus_ = focused->toGraphicsObject();
    }
    // A drag in progress ends here too: a disabled item loses the grab.
    child_->setEnabled(!disabled);
    if (changed) AccessibilityEvents::enabledChanged(child_);
    if (!disabled && refocus_) {
      // Given back, not taken anew: the control keeps its focus ring if it
      // had one.
      if (refocus_->isEnabled() && refocus_->isVisible()) refocus_->setFocus(Qt::OtherFocusReason);
      refocus_.clear();
    }
    if (first) {
      to_ = target;
      show(target);
      return;
    }
    if (target == to_) return;
    from_ = effect_->opacity();
    to_ = target;
    start_ = Scheduler::current().now();
    step();
  }

  bool disabled() const { return disabled_; }
  qreal opacity() const { return effect_->opacity(); }

protected:
  void resized() override {
    child_->setGeometry(rect());
    shield_->setGeometry(rect());
  }

private:
  void step() {
    const Duration elapsed = Scheduler::current().now() - start_;
    if (elapsed >= MainContainer::fadeDuration) {
      timer_.cancel();
      show(to_);
      return;
    }
    const double t = static_cast<double>(elapsed.count()) / static_cast<double>(MainContainer::fadeDuration.count());
    show(from_ + (to_ - from_) * t);
    timer_ = Timer(tick, [this] { step(); });
  }

  void show(double opacity) {
    effect_->setOpacity(opacity);
    // Fully opaque, the child is drawn directly rather than through the
    // effect's off-screen picture.
    effect_->setEnabled(opacity < 1.0);
  }

  ViewItem* child_;
  QGraphicsOpacityEffect* effect_ = nullptr;
  InputShield* shield_ = nullptr;
  QPointer<QGraphicsObject> refocus_;
  bool known_ = false;
  bool disabled_ = false;
  double from_ = 1.0, to_ = 1.0;
  Duration start_{0};
  Timer timer_;
};

// The connection-error box: white left-aligned lines on #3C4656 with a
// 12-unit margin, centred on the design area, over the child.
class ErrorMessageOverlay : public ViewItem {
public:
  static constexpr qreal fontSize = 9;
  static constexpr qreal margin = 12;
  static constexpr qreal radius = 1.5;

  ErrorMessageOverlay(ViewItem* child, QGraphicsItem* parent) : ViewItem(parent), child_(child) {
    setAcceptedMouseButtons(Qt::NoButton);
    child_->setParentItem(this);
    box_ = new Box(this);
    box_->setZValue(1);
    box_->setVisible(false);
  }

  void setMessage(std::optional<QString> message) {
    if (message == message_) return;
    message_ = std::move(message);
    box_->setLines(message_ ? message_->split(QLatin1Char('\n')) : QStringList());
    box_->setVisible(message_.has_value());
    place();
  }

  QString message() const { return message_.value_or(QString()); }
  QRectF boxRect() const { return message_ ? box_->mapRectToParent(box_->rect()) : QRectF(); }

protected:
  void resized() override {
    child_->setGeometry(rect());
    place();
  }

private:
  class Box : public ViewItem {
  public:
    using ViewItem::ViewItem;

    void setLines(QStringList lines) {
      lines_ = std::move(lines);
      qreal widest = 0;
      for (const QString& line : lines_) widest = std::max(widest, appTextWidth(line, fontSize));
      setSize(QSizeF(widest + 2 * margin, lines_.size() * TextLine::lineHeight(fontSize) + 2 * margin));
      update();
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(Qt::NoPen);
      painter->setBrush(QColor(0x3C, 0x46, 0x56));
      painter->drawRoundedRect(rect(), radius, radius);
      painter->restore();
      const qreal lineHeight = TextLine::lineHeight(fontSize);
      const qreal width = size().width() - 2 * margin;
      for (int i = 0; i < lines_.size(); ++i) {
        drawAppText(*painter, QRectF(margin, margin + i * lineHeight, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    lines_[i], fontSize, Qt::white);
      }
    }

  private:
    QStringList lines_;
  };

  void place() {
    const QSizeF b = box_->size();
    box_->setPos((size().width() - b.width()) / 2, (size().height() - b.height()) / 2);
  }

  ViewItem* child_;
  Box* box_ = nullptr;
  std::optional<QString> message_;
};

// "OSTREL KR-7 Mix Control — B (Disconnected)": the side while comparing.
void updateDesktopWindowTitle(Target target, bool initialized, std::optional<CompareSide> comparing) {
  const std::string side = comparing ? " — " + sideName(*comparing).toStdString() : std::string();
  MethodChannelWindowSize::instance().setWindowTitle(displayName(target) + side +
                                                     (initialized ? "" : " (Disconnected)"));
}

}  // namespace

class MainContainer::Parts {
public:
  ErrorMessageOverlay* overlay = nullptr;
  Disability* disability = nullptr;
  LinkDiagnosticsLine* line = nullptr;
};

qreal MainContainer::designHeight(Target target) { return description(target).designHeight; }

QString MainContainer::connectionErrorText(Target target) {
  const QString model = QString::fromStdString(modelName(target));
  return QStringLiteral(
             "Connection Error\n\nTo resolve:\n  1. Close both the DAW and OSTREL %1 Mix Control.\n"
             "  2. Restart OSTREL %1 Mix Control.\n  3. Restart the DAW.")
      .arg(model);
}

QTransform MainContainer::fitting(QSizeF offered, QSizeF design) { return FittedBox{design}.transform(offered); }

MainContainer::MainContainer(Container& container, QGraphicsItem* parent) : ViewItem(parent), parts_(new Parts) {
  setAcceptedMouseButtons(Qt::NoButton);
  // Reading the keep-alive service is what brings the service graph to
  // life together with the screen.
  container.read(DeviceKeepAliveService::provider);
  target_ = container.read(appTargetProvider);
  auto& initialization = container.read(DeviceInitializationService::provider);
  device_ = &container.read(MidiDeviceService::provider);

  auto* inset = new InsetArea();
  inset->setAcceptedMouseButtons(Qt::NoButton);
  mixer_ = new Mixer(container, target_, inset);
  parts_->disability = new Disability(inset, nullptr);
  parts_->overlay = new ErrorMessageOverlay(parts_->disability, this);
  // Above the dimmed mixer, so it is not dimmed with it; below the error
  // box, which hides it while shown. Centred where the box appears: the two
  // never show together.
  parts_->line = new LinkDiagnosticsLine(container.read(LinkDiagnosticsService::provider).line(), parts_->overlay);
  parts_->line->setZValue(0.5);
  setSize(designSize());
  parts_->overlay->setGeometry(rect());
  const qreal band = LinkDiagnosticsLine::bandHeight();
  parts_->line->setGeometry(QRectF(0, (size().height() - band) / 2, size().width(), band));
  mixer_->setGeometry(QRectF(insetLeft, insetTop, size().width() - insetLeft, size().height() - insetTop - insetBottom));

  // Not initialised until the stream says otherwise.
  rebuild(false);
  initialized_ = initialization.isInitialized().listen([this](const bool& initialized) { rebuild(initialized); });
  compare_ = container.read(CompareService::provider).state().listen([this](const CompareService::State& s) {
    const auto side = s.comparing ? std::optional<CompareSide>(s.side) : std::nullopt;
    if (side == comparing_) return;
    comparing_ = side;
    retitle();
  });
}

MainContainer::~MainContainer() { delete parts_; }

void MainContainer::retitle() {
  if (hasDesktopWindow(currentPlatform())) updateDesktopWindowTitle(target_, linked_, comparing_);
}

void MainContainer::rebuild(bool initialized) {
  linked_ = initialized;
  retitle();
  parts_->disability->setDisabled(!initialized);
  parts_->line->setMixerLive(initialized);
  // Listened to anew on every rebuild; the status replays its latest value,
  // so a shown box stays shown.
  const Target target = target_;
  status_ = device_->status()
                .map([target](const ConnectionStatus& s) {
                  return s == ConnectionStatus::connectionFailed ? std::optional<QString>(connectionErrorText(target))
                                                                 : std::optional<QString>();
                })
                .listen([this](const std::optional<QString>& message) {
                  parts_->overlay->setMessage(message);
                  // The box keeps its own text and advice; a second, shorter
                  // reason beside it would only compete with it.
                  parts_->line->setCovered(message.has_value());
                  AccessibilityEvents::textChanged(this);
                });
}

bool MainContainer::disabled() const { return parts_->disability->disabled(); }
qreal MainContainer::mixerOpacity() const { return parts_->disability->opacity(); }
QString MainContainer::errorMessage() const { return parts_->overlay->message(); }
QString MainContainer::diagnosticsText() const { return parts_->line->text(); }
QRectF MainContainer::diagnosticsRect() const {
  const LinkDiagnosticsLine* line = parts_->line;
  return line->shown() ? parts_->overlay->mapRectToParent(line->mapRectToParent(line->rect())) : QRectF();
}
QRectF MainContainer::errorBoxRect() const {
  const QRectF r = parts_->overlay->boxRect();
  return r.isNull() ? r : parts_->overlay->mapRectToParent(r);
}

}  // namespace mix
