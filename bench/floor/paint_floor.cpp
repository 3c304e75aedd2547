// The least a Qt program can do to show what the mixer's window shows while
// peak data comes in: a bare QWidget of the window's size that repaints the
// same five rectangles the mixer repaints, at a fixed rate, with plain fills.
// tools/scripts/bench.sh measures it on the same X server as the program and
// gives the program's figures as multiples of this one's.
//
//   mixcontrol-paint-floor [--fps N] [--title TEXT]
//
// It paints N frames a second (default 60) on a precise timer, each frame an
// update() of the five rectangles and one paintEvent filling them in a colour
// that changes every frame; nothing else runs. On SIGTERM or SIGINT it prints
// how many frames it painted and over what time, then ends.
#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The mixer's window on a screen of device pixel ratio 1, as measured with
// xwininfo on build-release/bin/mixcontrol under Xvfb: 416 × 191 design
// units (app_core/views/app/app.cpp, WindowConstants) times the minimum
// scale of 2.
constexpr int windowWidth = 832;
constexpr int windowHeight = 382;

// The rectangles of the window that change with every peak message, in
// window pixels. Where they come from, in design units:
//
//   The design area is 416 × 177 (MainContainer::designWidth and
//   designHeight for the KR-7), fitted to the viewport by
//   MainContainer::fitting: k = min(832 / 416, 382 / 177) = 2, centred, so
//   window = (2 x, 2 y + 14).
//   The mixer sits at (3, 3) in it (main_container.cpp, insetLeft/insetTop),
//   413 × 171. In the mixer (main/mixer.cpp): the header is 19 high, the
//   channel strips 48 high with a gap of 3, the master section the bottom
//   44, at y = 127.
//   In a strip (main/channel/channel.cpp): the waveform cell at x 34,
//   y 1.5 (rowInset), 155 × 45; in it (wave_form_area.cpp) the visualizer
//   container after the slider column of 8 + 2 × 3, at x 14, 141 × 45; in
//   that (visualizer_container.cpp) the channel meter at (0, 0), 3 × 45, and
//   the waveform box at (3 + 1.5, 4), 136.5 × 37.
//     channel 1 meter  (51, 23.5) 3 × 45       -> (102, 61) 6 × 90
//     channel 1 box    (55.5, 27.5) 136.5 × 37 -> (111, 69) 273 × 74
//     channel 2: 51 lower                      -> y 163 and 171
//   In the master section (main/master/master.cpp): the dial area at
//   x 194, 150 wide; the level meter in it after the selector, spaced
//   evenly (gap (150 - 50 - 90) / 3), at (56.67, 6), 90 × 32; in the meter
//   (level_meter.cpp) the two bar rows, 7.5 high, at y 10.25 and 20.92: the
//   rectangle over both
//     master rows      (253.67, 146.25) 90 × 18.17 -> (507.3, 306.5) 180 × 36.3
//   each rounded outwards to whole pixels. A screenshot of the program on
//   Xvfb shows the same edges.
constexpr std::array<QRect, 5> changing{{
    {111, 69, 273, 74},   // waveform box, channel 1
    {111, 171, 273, 74},  // waveform box, channel 2
    {102, 61, 6, 90},     // channel meter, channel 1
    {102, 163, 6, 90},    // channel meter, channel 2
    {507, 306, 181, 37},  // master meter, both rows
}};

QRegion changingRegion() {
  QRegion all;
  for (const QRect& r : changing) all += r;
  return all;
}

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

class FloorWindow : public QWidget {
public:
  explicit FloorWindow(double fps) : period_(1e9 / fps) {
    // Every pixel of a paint is filled: no background under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(windowWidth, windowHeight);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { frame(); });
  }

  void start() {
    clock_.start();
    schedule();
  }

  qint64 painted() const { return painted_; }
  double seconds() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    // Shown or exposed: the rest of the window too, in black.
    if (!(event->region() - changingRegion()).isEmpty()) p.fillRect(rect(), Qt::black);
    const QColor colour = QColor::fromHsv(static_cast<int>(frames_ * 7 % 360), 160, 230);
    for (const QRect& r : changing) {
      if (event->region().intersects(r)) p.fillRect(r, colour);
    }
    ++painted_;
  }

private:
  // Frame n is due at n periods after the start, so the rate holds on
  // average whatever the timer's whole milliseconds round to.
  void schedule() {
    const double due = static_cast<double>(frames_ + 1) * period_;
    const double wait = (due - static_cast<double>(clock_.nsecsElapsed())) / 1e6;
    timer_.start(std::max(0, static_cast<int>(std::ceil(wait))));
  }

  void frame() {
    ++frames_;
    for (const QRect& r : changing) update(r);
    schedule();
  }

  double period_;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 frames_ = 0;
  qint64 painted_ = 0;
};

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "mixcontrol-paint-floor: %s\nusage: mixcontrol-paint-floor [--fps N] [--title TEXT]\n",
               why);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  double fps = 60;
  QString title = QStringLiteral("OSTREL KR-7 Paint Floor");
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--fps") == 0 && hasValue) {
      fps = std::atof(argv[++i]);
      if (!(fps > 0 && fps <= 1000)) usage("--fps wants a rate from above 0 to 1000");
    } else if (std::strcmp(argv[i], "--title") == 0 && hasValue) {
      title = QString::fromLocal8Bit(argv[++i]);
    } else {
      usage("unknown argument");
    }
  }

  // Before the application's threads start, so that they inherit nothing
  // but the default disposition.
  if (::pipe(signalPipe) != 0) return 1;
  std::signal(SIGTERM, onSignal);
  std::signal(SIGINT, onSignal);

  QApplication app(argc, argv);
  QApplication::setApplicationName(title);
  FloorWindow window(fps);
  window.setWindowTitle(title);

  QSocketNotifier stop(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&stop, &QSocketNotifier::activated, &app, [&] {
    std::printf("painted %lld frames in %.2f s\n", static_cast<long long>(window.painted()), window.seconds());
    std::fflush(stdout);
    QApplication::quit();
  });

  window.show();
  window.start();
  return QApplication::exec();
}
