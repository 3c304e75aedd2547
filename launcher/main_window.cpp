#include "launcher/main_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QThreadPool>
#include <chrono>

#include "app_core/views/app/app.h"
#include "launcher/app_identity.h"
#include "launcher/freed_heap.h"
#include "launcher/generated_plugin_registrant.h"
#include "launcher/view_controller.h"

namespace mix {

namespace {

// Until the app asks for its size: the size it asks for on a screen of
// device pixel ratio 1, so nothing moves when the request comes (832 × 382
// for the KR-7, 832 × 590 for the KR-9).
QSize initialSize(Target target) {
  const double s = WindowConstants::minimumScale;
  return QSize(qRound(WindowConstants::baseWidth * s), qRound(WindowConstants::baseHeightOf(target) * s));
}

// The platform's Quit and Close keys, and Ctrl+Q and Ctrl+W where the
// platform names others: each once, since two shortcuts on one key would
// both go quiet as ambiguous.
QList<QKeySequence> closeKeys() {
  QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Quit);
  keys += QKeySequence::keyBindings(QKeySequence::Close);
  keys += {QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_W)};
  QList<QKeySequence> unique;
  for (const QKeySequence& k : keys)
    if (!k.isEmpty() && !unique.contains(k)) unique.append(k);
  return unique;
}

// The title follows the link's state: set when the screen is first built,
// and again whenever the link is initialised or lost. Each of those ends a
// burst of work that frees much of what it made (at start-up the 8x images
// decoded for the screen's copies, the parsed font configuration, the
// scene's temporaries; later a fade's off-screen pictures). The C library
// keeps what was freed between blocks still in use, resident (about 3 MB
// after start-up); once the burst is over it is given back.
constexpr std::chrono::seconds burstOver{1};

// The trim walks the heap for a few milliseconds: off the loop, where a
// frame could be waiting.
void returnFreedHeap() { QThreadPool::globalInstance()->start([] { FreedHeap::giveBack(); }); }

}  // namespace

MainWindow::MainWindow(Scheduler& scheduler, LaunchOptions options)
    : scheduler_(scheduler), stopping_(std::move(options.stopping)) {
  resize(initialSize(options.target));
  const QRect frame = geometry();
  // Starts the app; its first channel message waits for the event loop, by
  // which time every plug-in below is registered.
  controller_ = std::make_unique<ViewController>(*this, scheduler, options.target, std::move(options.started),
                                                 options.hidden);
  setGeometry(frame);
  RegisterGeneratedPlugins(*controller_);
  setFixedSize(frame.size());
  // Every decoration the window has named, and no maximize or full-screen
  // button among them. Without CustomizeWindowHint the hints are only a
  // wish: a title bar drawn by the program itself (Qt's own on Wayland,
  // where the compositor offers none) keeps its maximize button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowIcon(AppIdentity::icon());
  // Application-wide, so they work whatever control has the focus; they
  // close the window as the window manager's close does, and its closing
  // ends the program.
  auto* close = new QShortcut(this);
  close->setKeys(closeKeys());
  close->setContext(Qt::ApplicationShortcut);
  connect(close, &QShortcut::activated, this, &QWidget::close);
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowTitleChange) heapTrim_ = Timer(scheduler_, burstOver, returnFreedHeap);
  // Qt's own title bar on Wayland (6.4) draws its maximize button whatever
  // the flags say, and a compositor may offer full screen by a key: the
  // fixed-size window takes neither state and stays as it was.
  constexpr Qt::WindowStates refused = Qt::WindowMaximized | Qt::WindowFullScreen;
  if (event->type() == QEvent::WindowStateChange && (windowState() & refused))
    setWindowState(windowState() & ~refused);
  QMainWindow::changeEvent(event);
}

// Made and handed its icon by now. The application's icon, for the windows
// that come later, is this one's: set only now, it is not sent to the
// window system for this window a second time (AppIdentity::applyName).
void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (QGuiApplication::windowIcon().isNull()) QGuiApplication::setWindowIcon(windowIcon());
  AppIdentity::releasePictures();
}

MainWindow::~MainWindow() {
  // The view and the services in its container go while the channels they
  // may still use are open; whatever follows the services lets go first.
  if (stopping_) stopping_();
  delete takeCentralWidget();
  controller_.reset();
}

}  // namespace mix
