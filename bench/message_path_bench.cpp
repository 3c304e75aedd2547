// The whole way of one peak message but its painting: the MIDI service's
// receive callback in the plug-in, the message channel to the app, the
// device, message and parameter services, and the screen's waveform and
// meter items, which take the sample and mark what to repaint. One thread,
// on the program's own Qt scheduler; the window is built but never shown,
// so nothing is painted.
//
// Besides the time, each benchmark reports the heap allocations per message
// (every operator new in the process while it runs) and, for the burst, how
// long the loop was busy before it could paint.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "app_core/providers/app_target.h"
#include "app_core/providers/device_initialization_service.h"
#include "app_core/views/app/app_view.h"
#include "app_core/views/app/frame_pacer.h"
#include "app_core/views/app/main_container.h"
#include "app_core/views/main/channel/wave_form_visualizer.h"
#include "plugins/device_link/device_link_plugin.h"
#include "plugins/device_link/midi_device_manager.h"
#include "runtime/channels/app_bindings.h"
#include "runtime/channels/binary_messenger.h"
#include "runtime/channels/plugin_registrar.h"
#include "runtime/container.h"
#include "runtime/debug_log.h"
#include "runtime/scheduling/qt_scheduler.h"
#include "support/fake_interface.h"
#include "support/midi/in_memory_midi_system.h"
#include "tools/kr_sim/kr_sim_device.h"
#include "tools/kr_sim/sim_message_assembler.h"
#include "tools/kr_sim/sim_peak_generator.h"
#include "bench/bench_application.h"

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

// Counted for the allocation figures; the rest is the usual heap.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using mix::bench::ensureApplication;
using mix::test::InMemoryMidiSystem;

class Registrar : public mix::PluginRegistrar {
public:
  explicit Registrar(mix::BinaryMessenger& m) : messenger_(m) {}
  mix::BinaryMessenger& messenger() override { return messenger_; }

private:
  mix::BinaryMessenger& messenger_;
};

// The program as the launcher puts it together, over an in-memory MIDI
// service with a simulated KR-7 behind it, linked and initialised.
class LinkedProgram {
public:
  LinkedProgram() {
    // The handshake's log lines would bury the figures.
    previousLog_ = mix::DebugLog::setSink([](const std::string&) {});
    mix::AppBindings::install(&messenger_.app());
    source_ = system_->addSource("KR-7", "KR-7 Mix Control");
    system_->addDestination("KR-7", "KR-7 Mix Control");
    manager_ = std::make_unique<mix::device_link::MIDIDeviceManager>(system_);
    mix::device_link::DeviceLinkPlugin::registerWith(registrar_, *manager_);

    mix::SimOptions options;
    options.peakRate = 0;  // the benchmark sends the peaks
    device_ = std::make_unique<mix::KrSimDevice>(options, [this](const mix::MidiBytes& m) { deliver(m); });

    auto container = std::make_unique<mix::Container>(
        std::vector<mix::Override>{mix::overrideWithValue(mix::appTargetProvider, mix::Target::p614)});
    view_ = std::make_unique<mix::AppView>(std::move(container));
    const QSizeF design = view_->mainContainer()->designSize();
    view_->resize(qRound(design.width() * 2), qRound(design.height() * 2));

    auto& initialization = view_->container().read(mix::DeviceInitializationService::provider);
    initialised_ = initialization.isInitialized().listen([this](const bool& v) { initialisedNow_ = v; });
    QElapsedTimer waited;
    waited.start();
    while (!initialisedNow_ && waited.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      answerSends();
    }
    if (!initialisedNow_) {
      std::fprintf(stderr, "the simulated interface was not initialised\n");
      std::abort();
    }
  }

  ~LinkedProgram() {
    initialised_ = {};
    view_.reset();
    device_.reset();
    mix::AppBindings::install(nullptr);
    mix::DebugLog::setSink(std::move(previousLog_));
  }

  // One message and the turn that handles it. Not inlined, so that an
  // instruction count can be limited to it
  // (valgrind --tool=callgrind --toggle-collect='*receiveAndTurn*').
  [[gnu::noinline]] void receiveAndTurn(const mix::MidiPacketList& packets) {
    receive(packets);
    turn();
  }

  // One peak message, as the receive thread hands it on.
  void receive(const mix::MidiPacketList& packets) { system_->deliverFrom(source_, packets); }

  // Runs what the loop has to do. What the app sends meanwhile (keep-alives)
  // needs no answer.
  void turn() { QCoreApplication::sendPostedEvents(); }

  // Shows the window; by default every update request is painted at once
  // rather than once a frame, so that each turn paints what the message
  // changed.
  void show(mix::Duration framePeriod = mix::Duration(0)) {
    view_->show();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    // After the show, which sets the screen's frame period.
    const_cast<mix::FramePacer&>(view_->framePacer()).setFramePeriod(framePeriod);
  }

  // A turn of the loop as the program has it: posted work, then the paint.
  // Not inlined, so that an instruction count can be limited to it
  // (valgrind --tool=callgrind --toggle-collect='*turnAndPaint*').
  [[gnu::noinline]] void turnAndPaint() { QCoreApplication::processEvents(); }

  int paints() const { return view_->framePacer().paints(); }
  // Of those, the frames painted over the kept picture of the still parts.
  int livePaints() const { return view_->liveFrame().paints(); }

  // Samples the first channel's waveform has taken so far.
  std::uint64_t samplesShown() const {
    for (QGraphicsItem* item : view_->scene()->items()) {
      if (auto* box = dynamic_cast<mix::WaveFormVisualizer*>(item)) {
        return box->list().samples ? box->list().samples->additions() : 0;
      }
    }
    return 0;
  }

  // Still linked: a benchmark whose link fell over measured nothing.
  bool initialised() const { return initialisedNow_; }

private:
  void deliver(const mix::MidiBytes& m) {
    std::vector<std::uint8_t> b(m.begin(), m.end());
    system_->deliverFrom(source_, mix::MidiPacketList::single(b));
  }

  void answerSends() {
    const auto sends = system_->sends();
    for (; answered_ < sends.size(); ++answered_) {
      for (const auto& packet : sends[answered_].packets) {
        for (auto& message : assembler_.feed(packet)) device_->receive(message);
      }
    }
  }

  // The plug-in's manager outlives the channels that reach it.
  mix::DebugLog::Sink previousLog_;
  std::shared_ptr<InMemoryMidiSystem> system_ = std::make_shared<InMemoryMidiSystem>();
  std::unique_ptr<mix::device_link::MIDIDeviceManager> manager_;
  mix::QtScheduler scheduler_;
  mix::SchedulerScope scope_{scheduler_};
  mix::Messenger messenger_{scheduler_};
  Registrar registrar_{messenger_.plugins()};
  mix::test::FakePowerWatch power_{messenger_.plugins()};
  mix::MidiEndpointRef source_ = 0;
  std::unique_ptr<mix::KrSimDevice> device_;
  mix::SimMessageAssembler assembler_;
  std::size_t answered_ = 0;
  std::unique_ptr<mix::AppView> view_;
  mix::Subscription initialised_;
  bool initialisedNow_ = false;
};

// As the MIDI service hands them over: one packet each.
std::vector<mix::MidiPacketList> peakMessages(std::size_t count) {
  mix::SimPeakGenerator generator(mix::SimModel::kr7, 50);
  std::vector<mix::MidiPacketList> out;
  for (std::size_t i = 0; i < count; ++i) {
    const mix::MidiBytes m = generator.message(i);
    const std::vector<std::uint8_t> bytes(m.begin(), m.end());
    out.push_back(mix::MidiPacketList::single(bytes));
  }
  return out;
}

// One message at a time, each handled before the next arrives: a quiet
// stream at the interface's usual rate.
void BM_PeakMessageWholePath(benchmark::State& state) {
  ensureApplication();
  LinkedProgram program;
  const auto messages = peakMessages(1000);
  std::size_t i = 0;
  for (int warm = 0; warm < 300; ++warm) {
    program.receive(messages[i++ % messages.size()]);
    program.turn();
  }
  const std::uint64_t before = allocations.load();
  const std::uint64_t shownBefore = program.samplesShown();
  for (auto _ : state) program.receiveAndTurn(messages[i++ % messages.size()]);
  if (program.samplesShown() - shownBefore != static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("a sample missed the waveform");
  state.counters["allocs/msg"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
  if (!program.initialised()) state.SkipWithError("the link was lost");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PeakMessageWholePath)->Unit(benchmark::kMicrosecond);

// The same with the window shown: each message painted before the next,
// at the window's usual size (the design at twice its units, device pixel
// ratio 1), into the offscreen platform's backing store. What the paint of
// one peak message costs in the program, but the hand-over to the X server.
void BM_PeakMessageWithPaint(benchmark::State& state) {
  ensureApplication();
  LinkedProgram program;
  program.show();
  const auto messages = peakMessages(1000);
  std::size_t i = 0;
  for (int warm = 0; warm < 300; ++warm) {
    program.receive(messages[i++ % messages.size()]);
    program.turnAndPaint();
  }
  const std::uint64_t before = allocations.load();
  const int paintsBefore = program.paints();
  const int liveBefore = program.livePaints();
  for (auto _ : state) {
    program.receive(messages[i++ % messages.size()]);
    program.turnAndPaint();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["allocs/msg"] = benchmark::Counter(static_cast<double>(allocations.load() - before) / n);
  state.counters["paints/msg"] = benchmark::Counter((program.paints() - paintsBefore) / n);
  state.counters["live/paint"] = benchmark::Counter(static_cast<double>(program.livePaints() - liveBefore) /
                                                    std::max(1, program.paints() - paintsBefore));
  if (!program.initialised()) state.SkipWithError("the link was lost");
}
BENCHMARK(BM_PeakMessageWithPaint)->Unit(benchmark::kMicrosecond);

// 1000 peak messages that arrive while the loop is busy, handled in one go:
// how long the loop is held before it can paint again.
void BM_PeakBurst1000(benchmark::State& state) {
  ensureApplication();
  LinkedProgram program;
  const auto messages = peakMessages(1000);
  const std::uint64_t shownBefore = program.samplesShown();
  for (auto _ : state) {
    for (const auto& m : messages) program.receive(m);
    program.turn();
  }
  if (program.samplesShown() - shownBefore != static_cast<std::uint64_t>(1000 * state.iterations())) state.SkipWithError("a sample missed the waveform");
  if (!program.initialised()) state.SkipWithError("the link was lost");
  state.SetItemsProcessed(1000 * state.iterations());
}
BENCHMARK(BM_PeakBurst1000)->Unit(benchmark::kMillisecond);

// The same burst with the window shown and paced as in the program (one
// paint per frame of a 60 Hz display): how long until every sample is in
// the waveform's ring, and until the first frame painted after that, from
// the moment the burst arrived. The worst of all iterations is reported.
void BM_PeakBurst1000ToFrame(benchmark::State& state) {
  ensureApplication();
  LinkedProgram program;
  program.show(mix::FramePacer::defaultFramePeriod);
  const auto messages = peakMessages(1000);
  double worstRing = 0, worstFrame = 0;
  bool lost = false;
  for (auto _ : state) {
    const std::uint64_t target = program.samplesShown() + messages.size();
    QElapsedTimer clock;
    clock.start();
    for (const auto& m : messages) program.receive(m);
    while (program.samplesShown() < target && clock.elapsed() < 5000) program.turnAndPaint();
    const double ring = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const int paints = program.paints();
    while (program.paints() == paints && clock.elapsed() < 5000) program.turnAndPaint();
    const double frame = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    lost = lost || program.samplesShown() < target || program.paints() == paints;
    worstRing = std::max(worstRing, ring);
    worstFrame = std::max(worstFrame, frame);
    // A quiet spell between bursts, as between two of the interface's.
    state.PauseTiming();
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 100) program.turnAndPaint();
    state.ResumeTiming();
  }
  state.counters["ring ms (worst)"] = worstRing;
  state.counters["frame ms (worst)"] = worstFrame;
  if (lost || !program.initialised()) state.SkipWithError("a sample or the frame did not come");
}
BENCHMARK(BM_PeakBurst1000ToFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
