// kr-sim: a simulated KR-7 (or KR-9) on a MIDI service; see kr-sim --help.

#include <pthread.h>
#include <signal.h>

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "plugins/device_link/system/midi_backend_table.h"
#include "plugins/device_link/system/midi_system_factory.h"
#include "runtime/scheduling/loop_scheduler.h"
#include "tools/kr_sim/front_panel_command.h"
#include "tools/kr_sim/kr_sim_device.h"
#include "tools/kr_sim/sim_message_assembler.h"
#include "tools/kr_sim/sim_options.h"
#include "tools/kr_sim/sim_port.h"

namespace mix {
namespace {

// Gathers lambdas into one callable, so that std::visit picks the lambda by the type held; a new
// kind of command without a lambda fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string bracketed(const MidiBytes& message) {
  std::ostringstream text;
  text << '[';
  for (std::size_t i = 0; i < message.size(); ++i) text << (i ? ", " : "") << message[i];
  text << ']';
  return text.str();
}

std::optional<SimBackend> chooseBackend(const SimOptions& options) {
  if (options.backend) return options.backend;
  std::vector<std::function<bool()>> answers;
  for (const MidiBackendRow& row : midiBackends()) answers.push_back([&row] { return row.answers("kr-sim-probe"); });
  // The simulator has ports of its own for these two only; a service it
  // cannot simulate is as good as none.
  const MidiBackend chosen = MidiSystemFactory::choose(std::nullopt, answers);
  if (chosen == MidiBackend::alsa) return SimBackend::alsa;
  if (chosen == MidiBackend::jack) return SimBackend::jack;
  return std::nullopt;
}

void showSettings(const KrSimDevice& device, SimModel model) {
  const int channels = model == SimModel::kr7 ? 2 : 4;
  for (CommonSetting s : allCommonSettings()) {
    // On a KR-7 the headphone B select has no value, and its line is left out.
    if (auto v = device.commonValue(s)) std::cerr << name(s) << ' ' << *v << '\n';
  }
  for (ChannelSetting s : allChannelSettings()) {
    std::cerr << name(s);
    for (int c = 0; c < channels; ++c) std::cerr << ' ' << device.channelValue(s, c).value_or(0);
    std::cerr << '\n';
  }
}

// Runs on the loop's thread, posted there by the reader of standard input, since the device may be
// called only on that thread.
void perform(const std::string& line, KrSimDevice& device, const SimOptions& options, LoopScheduler& loop) {
  using Command = FrontPanelCommand;
  std::visit(Overloaded{
                 [&](const Command::SetCommon& c) { device.setCommon(c.setting, c.value); },
                 [&](const Command::SetChannel& c) { device.setChannel(c.setting, c.channel, c.value); },
                 [&](const Command::Raw& c) { device.sendRaw(c.bytes); },
                 [&](const Command::Pause&) { device.pausePeaks(); },
                 [&](const Command::Resume&) { device.resumePeaks(); },
                 [&](const Command::Show&) { showSettings(device, options.model); },
                 [&](const Command::Help&) { std::cerr << simHelpText(); },
                 [&](const Command::Quit&) { loop.quit(0); },
                 [&](const Command::Nothing&) {},
                 [&](const Command::Invalid& c) { std::cerr << "kr-sim: " << c.reason << '\n'; },
             },
             Command::parse(line, options.model));
}

// Sets up the port and the device, then works the loop until something asks it to quit. The result
// is the exit code: 0 after "quit" or a signal, 1 when there is no MIDI service, the port does not
// open or the service goes away. The port's callbacks and the input thread only post work, so the
// assembler and the device are used on this thread alone.
int run(const SimOptions& options) {
  // Signals are taken by one thread, which asks the loop to end, so that
  // the ports are closed and the app sees the interface go.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  // Must come before a thread is started here: new threads inherit the mask, and one with these
  // signals unblocked could take a Ctrl-C that sigwait is meant to get, which would end the
  // process at once.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A reader of standard output that goes away must not end the simulator.
  signal(SIGPIPE, SIG_IGN);

  // Never destroyed: the detached threads below may still post to it while
  // the process ends.
  static LoopScheduler& loop = *new LoopScheduler;
  SchedulerScope scope(loop);

  auto backend = chooseBackend(options);
  if (!backend) {
    std::cerr << "kr-sim: no MIDI service: the ALSA sequencer does not open and no JACK server answers\n";
    return 1;
  }

  SimMessageAssembler assembler;
  std::unique_ptr<KrSimDevice> device;
  auto received = [&](std::vector<std::uint8_t> packet) {
    // The port calls this on its receive thread, so the packet is moved into a task and joined to
    // its message on the loop's thread.
    loop.post([&, packet = std::move(packet)] {
      for (const auto& message : assembler.feed(packet)) {
        // The flush after each line lets a program that reads the output through a pipe see the
        // message at once.
        std::cout << bracketed(message) << std::endl;
        if (device) device->receive(message);
      }
    });
  };
  auto lost = [&] {
    loop.post([&] {
      std::cerr << "kr-sim: the MIDI service went away\n";
      loop.quit(1);
    });
  };
  std::string error;
  std::unique_ptr<SimPort> port = SimPort::open(*backend, options, received, lost, error);
  if (!port) {
    std::cerr << "kr-sim: " << error << '\n';
    return 1;
  }
  // Made after the port, which its send function uses. Packets that arrive before this wait in the
  // loop's queue, which is not worked off until run is called.
  device = std::make_unique<KrSimDevice>(options, [&](const MidiBytes& message) {
    std::vector<std::uint8_t> bytes(message.begin(), message.end());
    // With --split 8 a 31-byte dump goes out as 8, 8, 8 and 7 bytes; without it the step is the
    // whole message.
    std::size_t step = options.splitSize ? static_cast<std::size_t>(*options.splitSize) : bytes.size();
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      std::span<const std::uint8_t> packet(bytes.data() + at, std::min(step, bytes.size() - at));
      if (!port->send(packet)) std::cerr << "kr-sim: the MIDI service refused " << bracketed(message) << '\n';
    }
  });
  std::cerr << "kr-sim: " << modelName(options.model) << " on " << port->description() << '\n';

  // The signal set is copied, because the detached thread may outlive this function's stack; the
  // loop is static and needs no capture.
  std::thread([stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    loop.quit(0);
  }).detach();
  std::thread([&] {
    // End of input leaves the simulator running; it stops on a signal or
    // on "quit". What is posted after the loop has ended never runs.
    for (std::string line; std::getline(std::cin, line);) {
      loop.post([&, line] { perform(line, *device, options, loop); });
    }
  }).detach();

  int code = loop.run();
  // The device goes first, because its send function refers to the port.
  device.reset();
  port.reset();
  return code;
}

}  // namespace
}  // namespace mix

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = mix::parseSimOptions(args);
  if (std::holds_alternative<mix::SimHelp>(parsed)) {
    std::cout << mix::simHelpText();
    return 0;
  }
  if (const auto* error = std::get_if<mix::SimOptionsError>(&parsed)) {
    std::cerr << "kr-sim: " << error->message << "\n(kr-sim --help lists the options)\n";
    return 2;
  }
  return mix::run(std::get<mix::SimOptions>(parsed));
}
