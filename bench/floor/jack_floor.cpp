// The least a JACK client can do to hold the link the mixer holds: the same
// two MIDI ports the program opens (an input and an output,
// plugins/device_link/system/jack/jack_midi_system.cpp), a process callback that
// reads every event of the input and clears the output, as every MIDI output
// must be each cycle, and nothing else; no Qt, no other thread of its own.
// tools/scripts/bench.sh measures it on the same JACK server as the program
// while the interface sends nothing but its answers to the keep-alive.
//
//   mixcontrol-jack-floor [--name NAME]
//
// Its ports are NAME:in and NAME:out (default name mixcontrol-jack-floor);
// the caller connects them. It runs until SIGTERM or SIGINT, then prints how
// many events it read.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace {

struct Floor {
  jack_port_t* in = nullptr;
  jack_port_t* out = nullptr;
  std::atomic<unsigned long> events{0};
  std::atomic<bool> shutdown{false};
};

int process(jack_nframes_t frames, void* arg) {
  auto* floor = static_cast<Floor*>(arg);
  void* in = jack_port_get_buffer(floor->in, frames);
  const jack_nframes_t count = jack_midi_get_event_count(in);
  unsigned long read = 0;
  for (jack_nframes_t e = 0; e < count; ++e) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, in, e) == 0) ++read;
  }
  if (read) floor->events.fetch_add(read, std::memory_order_relaxed);
  jack_midi_clear_buffer(jack_port_get_buffer(floor->out, frames));
  return 0;
}

void onShutdown(void* arg) {
  static_cast<Floor*>(arg)->shutdown.store(true);
  // To the process, not this thread: wakes the main thread's sigwait.
  kill(getpid(), SIGTERM);
}

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "mixcontrol-jack-floor: %s\nusage: mixcontrol-jack-floor [--name NAME]\n", why);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  const char* name = "mixcontrol-jack-floor";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
      name = argv[++i];
    } else {
      usage("unknown argument");
    }
  }

  // Blocked before libjack starts its threads, which inherit the mask: the
  // signals reach only the sigwait below.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  jack_status_t status{};
  jack_client_t* client = jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
  if (!client) {
    std::fprintf(stderr, "mixcontrol-jack-floor: no JACK client (status 0x%x)\n", static_cast<unsigned>(status));
    return 1;
  }
  Floor floor;
  floor.in = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  floor.out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (!floor.in || !floor.out) {
    std::fprintf(stderr, "mixcontrol-jack-floor: the ports were not registered\n");
    jack_client_close(client);
    return 1;
  }
  jack_set_process_callback(client, process, &floor);
  jack_on_shutdown(client, onShutdown, &floor);
  if (jack_activate(client) != 0) {
    std::fprintf(stderr, "mixcontrol-jack-floor: the client was not activated\n");
    jack_client_close(client);
    return 1;
  }

  int signal = 0;
  sigwait(&stops, &signal);
  const bool lost = floor.shutdown.load();
  if (!lost) {
    jack_deactivate(client);
    jack_client_close(client);
  }
  std::printf("read %lu events%s\n", floor.events.load(), lost ? "; the server went away" : "");
  return lost ? 1 : 0;
}
