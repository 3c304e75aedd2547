// The matched floor of tools/scripts/bench.sh: a program that does all the
// work the mixer must do while it is linked and nothing more, so that the
// program's figures over this one's are what its own design adds.
//
//   mixcontrol-matched-floor --picture PNG [--name NAME]
//                            [--interface-out PORT] [--interface-in PORT]
//
// - A JACK client with the program's two MIDI ports, connected to the
//   interface as the program connects itself (the interface's output to the
//   input first, then the output to the interface's input). Its process
//   callback copies each event into a lock-free ring and rings an eventfd
//   the main loop waits on, only when the loop has asked to be woken: while
//   a frame is pending the loop takes the ring on its frame timer instead.
// - On the main thread, every message decoded as the program decodes it
//   (app_core/models/: the peak decoder, the dump's reader and the
//   magnification table), none skipped.
// - A window of the program's size showing the program's own picture of a
//   linked window (PNG, taken from the running program by the bench), over
//   which it repaints, at most once a frame of the display (60 a second),
//   only what changes with peak data: the new columns of both waveform boxes
//   and the moved ends of the meters' bars (bench/floor/floor_picture.h).
// - The keep-alive every 500 ms, and at start the dump request, after whose
//   answer the interface sends peak data.
//
// The title says " (Disconnected)" until the dump's answer is read, as the
// program's does until its link is initialised. On SIGTERM or SIGINT it
// prints what it decoded and painted, then ends.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <sys/eventfd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <csignal>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app_core/constants/magnification_table.h"
#include "app_core/models/global_setting_dump.h"
#include "app_core/models/parameter_change.h"
#include "bench/floor/floor_picture.h"
#include "bench/floor/floor_ring.h"

namespace {

constexpr qint64 framePeriodNs = 1'000'000'000 / 60;
constexpr int keepAliveMs = 500;
// Longer than any message of the interface's (a dump is some 30 bytes).
constexpr std::size_t maxMessage = 512;

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

// What JACK's process thread and the main thread share.
struct Link {
  jack_port_t* in = nullptr;
  jack_port_t* out = nullptr;
  FloorRing received{1 << 16};
  FloorRing toSend{1 << 12};
  std::vector<std::uint8_t> sending = std::vector<std::uint8_t>(256);
  // Set by the main thread when it wants the next event to wake it.
  std::atomic<bool> wakeMe{true};
  std::atomic<unsigned long> lost{0};
  int wake = -1;  // eventfd
};

int process(jack_nframes_t frames, void* arg) {
  auto* link = static_cast<Link*>(arg);
  void* out = jack_port_get_buffer(link->out, frames);
  jack_midi_clear_buffer(out);
  while (link->toSend.pop(link->sending)) {
    jack_midi_event_write(out, 0, link->sending.data(), link->sending.size());
  }
  void* in = jack_port_get_buffer(link->in, frames);
  const jack_nframes_t count = jack_midi_get_event_count(in);
  bool pushed = false;
  for (jack_nframes_t e = 0; e < count; ++e) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, in, e) != 0) continue;
    if (link->received.push(event.buffer, event.size)) {
      pushed = true;
    } else {
      link->lost.fetch_add(1, std::memory_order_relaxed);
    }
  }
  if (pushed && link->wakeMe.exchange(false)) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(link->wake, &one, sizeof one);
  }
  return 0;
}

std::atomic<bool> serverGone{false};

void onShutdown(void*) {
  serverGone.store(true);
  onSignal(0);
}

class FloorWindow : public QWidget {
public:
  explicit FloorWindow(floor_picture::Picture& picture) : picture_(picture) {
    // Every pixel of a paint comes from the picture: no background under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(picture.size());
  }

  qint64 painted() const { return painted_; }

protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    for (const QRect& r : event->region()) picture_.paint(p, r);
    ++painted_;
  }

private:
  floor_picture::Picture& picture_;
  qint64 painted_ = 0;
};

// The main thread's side: takes the ring, decodes, and paints at most once
// a frame.
class Loop {
public:
  Loop(Link& link, floor_picture::Picture& picture, FloorWindow& window, QString title)
      : link_(link), picture_(picture), window_(window), title_(std::move(title)) {
    ints_.reserve(maxMessage);
    bytes_.reserve(maxMessage);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    frameTimer_.setSingleShot(true);
    QObject::connect(&frameTimer_, &QTimer::timeout, [this] { onFrameTimer(); });
    keepAlive_.setInterval(keepAliveMs);
    QObject::connect(&keepAlive_, &QTimer::timeout, [this] { send(keepAliveMessage_); });
    clock_.start();
  }

  void start() {
    send(mix::buildGlobalSettingDumpRequest());
    keepAlive_.start();
  }

  // The eventfd rang: JACK's thread put events in the ring.
  void onWake() {
    std::uint64_t count = 0;
    [[maybe_unused]] auto got = ::read(link_.wake, &count, sizeof count);
    take();
    const qint64 now = clock_.nsecsElapsed();
    if (now - lastFrame_ >= framePeriodNs) {
      paintFrame(now);
      askToBeWoken();
    } else {
      // Too soon after the last frame: the frame timer takes the ring.
      startFrameTimer(now);
    }
  }

  qint64 decoded() const { return decoded_; }

private:
  void onFrameTimer() {
    if (take()) {
      const qint64 now = clock_.nsecsElapsed();
      paintFrame(now);
      // Data keeps coming: the next frame's timer takes it, unwoken.
      startFrameTimer(now);
      return;
    }
    askToBeWoken();
  }

  // Due a whole frame after the last paint, in the timer's whole
  // milliseconds rounded up, so that frames never come closer.
  void startFrameTimer(qint64 now) {
    frameTimer_.start(static_cast<int>((lastFrame_ + framePeriodNs - now + 999'999) / 1'000'000));
  }

  // Asks JACK's thread for a wake-up; what came meanwhile is taken now.
  void askToBeWoken() {
    link_.wakeMe.store(true);
    if (!link_.received.empty() && link_.wakeMe.exchange(false)) onWake();
  }

  void send(const mix::MidiBytes& message) {
    std::array<std::uint8_t, 64> bytes{};
    if (message.size() > bytes.size()) return;
    for (std::size_t i = 0; i < message.size(); ++i) bytes[i] = static_cast<std::uint8_t>(message[i]);
    if (!link_.toSend.push(bytes.data(), message.size())) std::fprintf(stderr, "mixcontrol-matched-floor: send ring full\n");
  }

  // Every event of the ring, put together into messages; true if a message
  // changed the picture.
  bool take() {
    bool any = false;
    while (link_.received.pop(event_)) {
      for (std::uint8_t b : event_) {
        // A message begins again at its start byte; one that never ends
        // is dropped rather than grown without bound.
        if (b == 0xF0 || bytes_.size() >= maxMessage) bytes_.clear();
        bytes_.push_back(b);
        if (b == 0xF7) {
          any = handle() || any;
          bytes_.clear();
        }
      }
    }
    return any;
  }

  bool handle() {
    ints_.assign(bytes_.begin(), bytes_.end());
    const std::span<const int> msg(ints_);
    if (const auto change = mix::parseParameterChange(msg)) {
      if (const auto* peaks = std::get_if<mix::WavePeakData>(&change->data)) {
        ++decoded_;
        std::array<floor_picture::Sample, 2> samples{};
        for (std::size_t c = 0; c < samples.size() && c < peaks->waves.size(); ++c) {
          samples[c] = {peaks->waves[c].positivePeak, peaks->waves[c].negativePeak};
        }
        picture_.take(samples, peaks->levelLeft, peaks->levelRight);
        return true;
      }
      return false;
    }
    if (mix::isGlobalSettingDumpMsg(msg)) {
      const auto dump = mix::parseGlobalSettingDump(msg);
      if (!dump) return false;
      std::array<int, 2> scales{};
      for (int c = 0; c < 2; ++c) {
        const auto m = dump->find(mix::getGlobalSettingKey(mix::Parameter::magnification, c));
        scales[static_cast<std::size_t>(c)] = mix::magnificationRow(m.value_or(0)).scaleValue;
      }
      picture_.setScales(scales);
      if (!linked_) {
        linked_ = true;
        window_.setWindowTitle(title_);
      }
      return true;
    }
    return false;
  }

  void paintFrame(qint64 now) {
    lastFrame_ = now;
    const QRegion changed = picture_.frame();
    if (!changed.isEmpty()) window_.update(changed);
  }

  Link& link_;
  floor_picture::Picture& picture_;
  FloorWindow& window_;
  QString title_;
  const mix::MidiBytes keepAliveMessage_ =
      mix::buildParameterChange({mix::Parameter::keepAlive, mix::CommonCommandData{}});
  QTimer frameTimer_;
  QTimer keepAlive_;
  QElapsedTimer clock_;
  qint64 lastFrame_ = -framePeriodNs;
  qint64 decoded_ = 0;
  bool linked_ = false;
  std::vector<std::uint8_t> event_;
  std::vector<std::uint8_t> bytes_;
  std::vector<int> ints_;
};

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr,
               "mixcontrol-matched-floor: %s\nusage: mixcontrol-matched-floor --picture PNG [--name NAME] "
               "[--interface-out PORT] [--interface-in PORT]\n",
               why);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  const char* name = "mixcontrol-matched-floor";
  const char* picturePath = nullptr;
  std::string interfaceOut = "KR-7:Mix Control out";
  std::string interfaceIn = "KR-7:Mix Control in";
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--name") == 0 && hasValue) {
      name = argv[++i];
    } else if (std::strcmp(argv[i], "--picture") == 0 && hasValue) {
      picturePath = argv[++i];
    } else if (std::strcmp(argv[i], "--interface-out") == 0 && hasValue) {
      interfaceOut = argv[++i];
    } else if (std::strcmp(argv[i], "--interface-in") == 0 && hasValue) {
      interfaceIn = argv[++i];
    } else {
      usage("unknown argument");
    }
  }
  if (!picturePath) usage("--picture is required");

  // Before libjack and Qt start their threads, which inherit the mask and
  // the dispositions.
  if (::pipe(signalPipe) != 0) return 1;
  std::signal(SIGTERM, onSignal);
  std::signal(SIGINT, onSignal);

  QApplication app(argc, argv);
  // The file's picture is let go once the floor's own copy is made.
  std::optional<floor_picture::Picture> picture;
  {
    const QImage shot(QString::fromLocal8Bit(picturePath));
    if (shot.size() != QSize(832, 382)) {
      std::fprintf(stderr, "mixcontrol-matched-floor: %s is not a picture of 832 x 382\n", picturePath);
      return 1;
    }
    const int unmagnified = mix::magnificationRow(0).scaleValue;
    picture.emplace(shot, std::array<int, 2>{unmagnified, unmagnified});
  }

  Link link;
  link.wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (link.wake < 0) return 1;
  jack_status_t status{};
  jack_client_t* client =
      jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
  if (!client) {
    std::fprintf(stderr, "mixcontrol-matched-floor: no JACK client (status 0x%x)\n", static_cast<unsigned>(status));
    return 1;
  }
  link.in = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  link.out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (!link.in || !link.out) {
    std::fprintf(stderr, "mixcontrol-matched-floor: the ports were not registered\n");
    jack_client_close(client);
    return 1;
  }
  jack_set_process_callback(client, process, &link);
  jack_on_shutdown(client, onShutdown, nullptr);
  if (jack_activate(client) != 0) {
    std::fprintf(stderr, "mixcontrol-matched-floor: the client was not activated\n");
    jack_client_close(client);
    return 1;
  }
  // The interface's output to the input first: the connection made first
  // decides which client JACK runs first in a cycle, and the program makes
  // this one first (bench/README.md, the keep-alive).
  const std::string own = jack_get_client_name(client);
  if (jack_connect(client, interfaceOut.c_str(), (own + ":in").c_str()) != 0 ||
      jack_connect(client, (own + ":out").c_str(), interfaceIn.c_str()) != 0) {
    std::fprintf(stderr, "mixcontrol-matched-floor: not connected to %s and %s\n", interfaceOut.c_str(),
                 interfaceIn.c_str());
    jack_deactivate(client);
    jack_client_close(client);
    return 1;
  }

  const QString title = QStringLiteral("OSTREL KR-7 Matched Floor");
  FloorWindow window(*picture);
  window.setWindowTitle(title + QStringLiteral(" (Disconnected)"));
  Loop loop(link, *picture, window, title);
  QSocketNotifier wake(link.wake, QSocketNotifier::Read);
  QObject::connect(&wake, &QSocketNotifier::activated, [&] { loop.onWake(); });
  QSocketNotifier stop(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&stop, &QSocketNotifier::activated, [&] { QApplication::quit(); });

  window.show();
  loop.start();
  const int result = QApplication::exec();
  // A client whose server went away is not closed: the calls would wait
  // on a server that no longer answers.
  const bool gone = serverGone.load();
  if (!gone) {
    jack_deactivate(client);
    jack_client_close(client);
  }
  std::printf("decoded %lld peak messages, painted %lld frames, %lu events lost%s\n",
              static_cast<long long>(loop.decoded()), static_cast<long long>(window.painted()), link.lost.load(),
              gone ? "; the server went away" : "");
  return gone ? 1 : result;
}
