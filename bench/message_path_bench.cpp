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

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "app_core/providers/app_target.h"
#include "app_core/providers/device_initialization_service.h"
#include "app_core/views/app/app_view.h"
#include "app_core/views/app/main_container.h"
#include "app_core/views/main/channel/wave_form_visualizer.h"
#include "plugins/device_link/device_link_plugin.h"
#include "plugins/device_link/midi_device_manager.h"
#include "runtime/channels/app_bindings.h"
#include "runtime/channels/binary_messenger.h"
#include "runtime/channels/plugin_registrar.h"
#include "runtime/container.h"
#include "runtime/scheduling/qt_scheduler.h"
#include "support/fake_interface.h"
#include "support/midi/in_memory_midi_system.h"
#include "tools/kr_sim/kr_sim_device.h"
#include "tools/kr_sim/sim_message_assembler.h"
#include "tools/kr_sim/sim_peak_generator.h"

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

using mix::test::InMemoryMidiSystem;

void ensureApplication() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "mixcontrol-bench";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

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
    mix::AppBindings::install(&messenger_.app());
    source_ = system_->addSource("KR-7", "KR-7 Mix Control");
    destination_ = system_->addDestination("KR-7", "KR-7 Mix Control");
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
  }

  // One peak message, as the receive thread hands it on.
  void receive(const mix::MidiBytes& message) {
    bytes_.assign(message.begin(), message.end());
    system_->deliverFrom(source_, mix::MidiPacketList::single(bytes_));
  }

  // Runs what the loop has to do, then answers what the app sent.
  void turn() {
    QCoreApplication::sendPostedEvents();
    answerSends();
  }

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
  std::shared_ptr<InMemoryMidiSystem> system_ = std::make_shared<InMemoryMidiSystem>();
  std::unique_ptr<mix::device_link::MIDIDeviceManager> manager_;
  mix::QtScheduler scheduler_;
  mix::SchedulerScope scope_{scheduler_};
  mix::Messenger messenger_{scheduler_};
  Registrar registrar_{messenger_.plugins()};
  mix::test::FakePowerWatch power_{messenger_.plugins()};
  mix::MidiEndpointRef source_ = 0, destination_ = 0;
  std::unique_ptr<mix::KrSimDevice> device_;
  mix::SimMessageAssembler assembler_;
  std::size_t answered_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::unique_ptr<mix::AppView> view_;
  mix::Subscription initialised_;
  bool initialisedNow_ = false;
};

std::vector<mix::MidiBytes> peakMessages(std::size_t count) {
  mix::SimPeakGenerator generator(mix::SimModel::kr7, 50);
  std::vector<mix::MidiBytes> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(generator.message(i));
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
  for (auto _ : state) {
    program.receive(messages[i++ % messages.size()]);
    program.turn();
  }
  if (program.samplesShown() - shownBefore != static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("a sample missed the waveform");
  state.counters["allocs/msg"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
  if (!program.initialised()) state.SkipWithError("the link was lost");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PeakMessageWholePath)->Unit(benchmark::kMicrosecond);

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
  if (program.samplesShown() - shownBefore != static_cast<std::uint64_t>(1000 * state.iterations()))
    state.SkipWithError("a sample missed the waveform");
  if (!program.initialised()) state.SkipWithError("the link was lost");
  state.SetItemsProcessed(1000 * state.iterations());
}
BENCHMARK(BM_PeakBurst1000)->Unit(benchmark::kMillisecond);

}  // namespace
