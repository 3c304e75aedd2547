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
#include <chrono>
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

  // Turns the whole loop, timers too, for `spell`, with the interface
  // answering what the app sends meanwhile, as it would (keep-alives).
  void idle(std::chrono::milliseconds spell) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < spell.count()) {
      QCoreApplication::processEvents();
      answerSends();
    }
  }

  // Turns the whole loop, timers too, until the waveform has taken
  // `samples` samples in all, or a second has passed: what a hold of the
  // plug-in's queue keeps comes at the hold's end.
  bool settle(std::uint64_t samples) {
    QElapsedTimer clock;
    clock.start();
    while (samplesShown() < samples && clock.elapsed() < 1000) QCoreApplication::processEvents();
    return samplesShown() >= samples;
  }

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
  // Looked for once: the scene's list of items is a new list each time.
  std::uint64_t samplesShown() {
    if (!waveForm_) {
      for (QGraphicsItem* item : view_->scene()->items()) {
        if ((waveForm_ = dynamic_cast<mix::WaveFormVisualizer*>(item))) break;
      }
    }
    return waveForm_ && waveForm_->list().samples ? waveForm_->list().samples->additions() : 0;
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
  mix::WaveFormVisualizer* waveForm_ = nullptr;
  mix::Subscription initialised_;
  bool initialisedNow_ = false;
};

// Longer than a hold of the plug-in's queue (PacketQueue::holdTime), with
// two milliseconds to spare: the hold that a take may have started ends
// with nothing to take, and the next message is taken the moment it comes.
constexpr std::chrono::milliseconds quietSpell{19};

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

// Messages in runs of `run`, one at a time, each handled before the next
// arrives; between two runs a quiet spell, out of the time, spent turning
// the loop. A spell is longer than a hold of the plug-in's queue, so the
// first message of a run is taken the moment it comes. Within a run the
// takes are a stream to the queue once they are a millisecond apart: the
// take that starts a hold ends the run there, and its message, which waits
// for the hold's end, is handled in the spell (one in a few hundred).
// With `painted`, the window is shown and each message is painted before
// the next (LinkedProgram::show), as the program paints a frame.
void peakMessagesInRuns(benchmark::State& state, int run, bool painted = false) {
  ensureApplication();
  LinkedProgram program;
  if (painted) program.show();
  const auto messages = peakMessages(1000);
  std::size_t i = 0;
  const std::uint64_t shownFirst = program.samplesShown();
  for (int warm = 0; warm < 300; ++warm) {
    program.receive(messages[i++ % messages.size()]);
    program.turn();
  }
  // The warm-up was a stream: what its last hold keeps comes at the end.
  bool missed = !program.settle(shownFirst + 300);
  program.idle(quietSpell);
  std::uint64_t expected = program.samplesShown();
  std::uint64_t allocated = 0;
  double held = 0;
  int inRun = 0;
  const int paintsBefore = program.paints();
  const int liveBefore = program.livePaints();
  for (auto _ : state) {
    const std::uint64_t before = allocations.load();
    if (painted) {
      program.receive(messages[i++ % messages.size()]);
      program.turnAndPaint();
    } else {
      program.receiveAndTurn(messages[i++ % messages.size()]);
    }
    allocated += allocations.load() - before;
    const bool waits = program.samplesShown() != ++expected;
    if (waits || ++inRun == run) {
      state.PauseTiming();
      held += waits;
      missed = missed || !program.settle(expected);
      program.idle(quietSpell);
      inRun = 0;
      state.ResumeTiming();
    }
  }
  if (missed) state.SkipWithError("a sample missed the waveform");
  state.counters["allocs/msg"] =
      benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
  state.counters["held/msg"] = benchmark::Counter(held / static_cast<double>(state.iterations()));
  if (painted) {
    const int paints = program.paints() - paintsBefore;
    state.counters["paints/msg"] = benchmark::Counter(paints / static_cast<double>(state.iterations()));
    state.counters["live/paint"] =
        benchmark::Counter(static_cast<double>(program.livePaints() - liveBefore) / std::max(1, paints));
  }
  if (!program.initialised()) state.SkipWithError("the link was lost");
  state.SetItemsProcessed(state.iterations());
}

// One message after another, a stream in runs of 64: what a message costs
// with the path in the caches.
void BM_PeakMessageWholePath(benchmark::State& state) { peakMessagesInRuns(state, 64); }
BENCHMARK(BM_PeakMessageWholePath)->Unit(benchmark::kMicrosecond)->Iterations(12800);

// Each message alone after a quiet spell, as at 50 a second: what a message
// costs when the loop has done other things since the last, its code and
// data no longer in the caches.
void BM_PeakMessageAlone(benchmark::State& state) { peakMessagesInRuns(state, 1); }
BENCHMARK(BM_PeakMessageAlone)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The same with the window shown: each message painted before the next,
// at the window's usual size (the design at twice its units, device pixel
// ratio 1), into the offscreen platform's backing store. What the paint of
// one peak message costs in the program, but the hand-over to the X server.
void BM_PeakMessageWithPaint(benchmark::State& state) { peakMessagesInRuns(state, 64, true); }
BENCHMARK(BM_PeakMessageWithPaint)->Unit(benchmark::kMicrosecond)->Iterations(6400);

// 1000 peak messages that arrive while the loop is busy, handled in one go:
// how long the loop is held before it can paint again.
void BM_PeakBurst1000(benchmark::State& state) {
  ensureApplication();
  LinkedProgram program;
  const auto messages = peakMessages(1000);
  const std::uint64_t shownBefore = program.samplesShown();
  std::uint64_t expected = shownBefore;
  bool missed = false;
  for (auto _ : state) {
    for (const auto& m : messages) program.receive(m);
    expected += messages.size();
    missed = missed || !program.settle(expected);
    // A take close after the one before starts a hold, which the next
    // burst would wait out: a quiet spell between bursts, out of the time.
    state.PauseTiming();
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 20) program.turn();
    state.ResumeTiming();
  }
  if (missed) state.SkipWithError("a sample missed the waveform");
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
