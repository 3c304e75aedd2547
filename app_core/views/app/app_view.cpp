#include "app_core/views/app/app_view.h"

#include <QKeyEvent>
#include <QLocale>
#include <QPalette>
#include <QResizeEvent>
#include <QScreen>

#include "app_core/views/accessibility/accessible_scene.h"
#include "app_core/views/app/main_container.h"
#include "app_core/views/app_fonts.h"

namespace mix {

namespace {

// Depth first, children in the order their parents made them: the layouts
// place them in that order too, so this is reading order.
void collectFocusable(QGraphicsItem* item, QList<QGraphicsItem*>& out) {
  if (!item->isVisible()) return;
  if ((item->flags() & QGraphicsItem::ItemIsFocusable) && item->isEnabled()) out.push_back(item);
  for (QGraphicsItem* child : item->childItems()) collectFocusable(child, out);
}

// Dark defaults for whatever the screen does not colour itself.
QPalette darkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(0x12, 0x12, 0x12));
  p.setColor(QPalette::WindowText, Qt::white);
  p.setColor(QPalette::Base, QColor(0x12, 0x12, 0x12));
  p.setColor(QPalette::Text, Qt::white);
  p.setColor(QPalette::Button, QColor(0x21, 0x21, 0x21));
  p.setColor(QPalette::ButtonText, Qt::white);
  p.setColor(QPalette::Highlight, QColor(0x72, 0x9D, 0xF7));
  p.setColor(QPalette::HighlightedText, Qt::black);
  return p;
}

}  // namespace

AppView::AppView(std::unique_ptr<Container> container, QWidget* parent)
    : QGraphicsView(parent), container_(std::move(container)) {
  loadAppFonts();
  // Assistive technologies see the scene's controls, not one canvas.
  AccessibleScene::install();
  setPalette(darkPalette());
  // The one supported locale. Text sizes are fixed design units and never
  // follow the system's text-size setting, so the layout cannot change.
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  setBackgroundBrush(Qt::black);
  // The view paints every pixel itself (the black background, then the
  // scene), so the viewport is not filled first.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  setFocusPolicy(Qt::StrongFocus);
  // Most of the screen repaints at the peak-data rate; an index only costs.
  scene_.setItemIndexMethod(QGraphicsScene::NoIndex);
  setScene(&scene_);
  main_ = new MainContainer(*container_);
  scene_.addItem(main_);
  fit();
}

AppView::~AppView() {
  pacer_.attach(nullptr);
  // The items go before the container's services.
  setScene(nullptr);
  scene_.clear();
}

QList<QGraphicsItem*> AppView::focusChain() const {
  QList<QGraphicsItem*> chain;
  collectFocusable(main_, chain);
  return chain;
}

// Tab is taken before the scene sees it: the scene would only walk its
// widgets, and the mixer's controls are plain items.
bool AppView::event(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QGraphicsView::event(event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
  if (!tab || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
    return QGraphicsView::event(event);
  const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
  // While the mixer is dimmed nothing takes focus and Tab does nothing.
  const QList<QGraphicsItem*> chain = focusChain();
  if (!chain.isEmpty()) {
    const qsizetype at = chain.indexOf(scene_.focusItem());
    const qsizetype n = chain.size();
    const qsizetype next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
    chain[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  }
  event->accept();
  return true;
}

void AppView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  fit();
}

void AppView::showEvent(QShowEvent* event) {
  QGraphicsView::showEvent(event);
  // The window that paints: the launcher's main window, or the view itself.
  pacer_.setFramePeriod(FramePacer::framePeriodFor(screen() ? screen()->refreshRate() : 0));
  pacer_.attach(window());
}

// The whole viewport shows the scene: the design area scaled about its
// centre, the bands around it black.
void AppView::fit() {
  const QSizeF offered = viewport()->size();
  const QTransform t = MainContainer::fitting(offered, main_->designSize());
  if (t.m11() <= 0) return;
  setTransform(QTransform::fromScale(t.m11(), t.m22()));
  setSceneRect(t.inverted().mapRect(QRectF(QPointF(0, 0), offered)));
}

}  // namespace mix
